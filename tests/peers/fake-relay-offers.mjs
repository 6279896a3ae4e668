// App offers for the fake relay: offers get ids that are never reused, the answers each offer
// got are kept, and a test queues offers of its own (an agent's, or a device's with a bundle
// changed on the way) through control endpoints:
//   POST /_fake/offers          {to: public id, app_id, name, bundle, hash?, from?, from_id?,
//                               source?, agent_id?, note?}: queued for that device; {id}
//   GET  /_fake/offers/answers  {answers: [{id, app_id, to, status, issues}]}
//   POST /_fake/offers/tamper   {id}: the waiting offer's bundle text has one character changed

const json = (status, value) => ({ status, json: value });
const refuse = (status, message) => json(status, { message });

export function attach(_server, state) {
    let next = 1000;
    const answers = [];
    const queue = (offer) => {
        const queued = { id: next++, hash: '', from: 'another device', source: 'device', ...offer };
        state.offers.push(queued);
        return queued;
    };

    state.route('POST', /^devices\/apps\/offer$/, ({ device, json: body }) => {
        if (!body || typeof body.app_id !== 'string' || typeof body.bundle !== 'string')
            return refuse(422, 'The offer needs an app and its bundle.');
        const targets = state.others(device);
        for (const target of targets)
            queue({ to: target.public_id, app_id: body.app_id, name: body.name ?? body.app_id, bundle: body.bundle,
                hash: body.hash ?? '', from: device.name, from_id: device.public_id, source: 'device' });
        return json(200, { offered: targets.length });
    });

    state.route('POST', /^devices\/apps\/offers\/(\d+)\/done$/, ({ device, match, json: body }) => {
        const offer = state.offers.find((o) => o.id === Number(match[1]) && o.to === device.public_id);
        if (!offer) return refuse(404, 'That offer is gone.');
        if (!body || typeof body.status !== 'string') return refuse(422, 'The answer needs a status.');
        answers.push({ id: offer.id, app_id: offer.app_id, to: device.public_id, status: body.status,
            issues: body.issues ?? [] });
        state.offers.splice(state.offers.indexOf(offer), 1);
        return json(200, { ok: true });
    });

    state.controls.push(async (method, route, body) => {
        if (route === '_fake/offers' && method === 'POST') {
            if (!body || typeof body.to !== 'string' || typeof body.app_id !== 'string')
                return refuse(422, 'The offer needs a device and an app.');
            return json(200, { id: queue(body).id });
        }
        if (route === '_fake/offers/answers' && method === 'GET') return json(200, { answers });
        if (route === '_fake/offers/tamper' && method === 'POST') {
            const offer = state.offers.find((o) => o.id === body?.id);
            if (!offer) return refuse(404, 'No such offer.');
            const at = offer.bundle.length - 4;
            const swap = offer.bundle[at] === 'A' ? 'B' : 'A';
            offer.bundle = offer.bundle.slice(0, at) + swap + offer.bundle.slice(at + 1);
            return json(200, { ok: true });
        }
        return undefined;
    });
}
