// The site's Directory paths for the fake relay: submissions of an app's bundle, the Directory
// status each gets, and the submission requests agents make, which a device lists and answers.
// Written from the description of those paths alone.
//
//   POST devices/apps/library/<app>/submit  {bundle: text, from: text, note?: text}: refused 422
//                                           unless the bundle text is a JSON bundle; answers
//                                           {"directory": {"status": "in_review"}}
//   POST devices/directory/requests/<id>    {"answer": "submit" | "decline"}: refused 422 for any
//                                           other answer, 404 for a request that isn't waiting;
//                                           the request is settled
//
// Control endpoints:
//   POST /_fake/directory/requests          {requests: [...]}: the requests waiting, as listed
//   GET  /_fake/directory                   {submissions: [{app, body}], answers: [{id, answer}]}

const json = (status, value) => ({ status, json: value });
const refuse = (status, message) => json(status, { error: message });

export function attach(server, state) {
    const directory = { submissions: [], answers: [] };

    state.route('POST', /^devices\/apps\/library\/([^/]+)\/submit$/, ({ match, json: body }) => {
        if (!body || typeof body.bundle !== 'string' || typeof body.from !== 'string')
            return refuse(422, 'A submission needs the bundle and who sends it.');
        let bundle;
        try {
            bundle = JSON.parse(body.bundle);
        } catch {
            return refuse(422, "The bundle isn't JSON.");
        }
        if (!bundle || typeof bundle !== 'object' || !bundle.app) return refuse(422, "The bundle holds no app.");
        directory.submissions.push({ app: decodeURIComponent(match[1]), body });
        return json(200, { directory: { status: 'in_review' } });
    });

    state.route('POST', /^devices\/directory\/requests\/([^/]+)$/, ({ match, json: body }) => {
        if (!body || (body.answer !== 'submit' && body.answer !== 'decline'))
            return refuse(422, 'The answer is "submit" or "decline".');
        const id = match[1];
        const waiting = state.directoryRequests.find((request) => String(request.id) === id);
        if (!waiting) return refuse(404, "That request isn't waiting.");
        state.directoryRequests = state.directoryRequests.filter((request) => request !== waiting);
        directory.answers.push({ id: Number(id), answer: body.answer });
        return json(200, { ok: true });
    });

    state.controls.push(async (method, route, body) => {
        if (route === '_fake/directory/requests' && method === 'POST') {
            state.directoryRequests = Array.isArray(body?.requests) ? body.requests : [];
            return json(200, { ok: true });
        }
        if (route === '_fake/directory' && method === 'GET') return json(200, directory);
        return undefined;
    });
}
