// The device library for the fake relay, written from the description of its requests alone:
// each device reports its apps (at most 100 entries, each with its bundle's hash), the site
// answers with the ids whose bundles it lacks for that hash ("needed"), the ids another device
// added for this one to sync ("added", until marked synced) and the directory statuses; a bundle
// is uploaded under its entry's hash and kept as the text that arrived (sealed or plain).
// Another device lists the apps of the others (each with a stable id, "ready" once its bundle
// is up), fetches one with its bundle, sender and hash, and says when it added one. Replaces the
// plain library and elsewhere routes of fake-relay.mjs.
//
// Control endpoints:
//   POST /_fake/library/added      {to: public id, app_id}: another device added the app for
//                                  `to` to sync; listed in its answers until it marks it synced
//   POST /_fake/library/directory  {directory: {...}}: the "directory" object of every answer
//   GET  /_fake/library            {libraries: {public id: {app id: {id, entry, hash, bundle, synced}}},
//                                   added: {public id: [app id]}, reports: {public id: count},
//                                   added_here: [{by, id, app_id}]}

const json = (status, value) => ({ status, json: value });
const refuse = (status, message) => json(status, { message });

export function attach(server, state) {
    const library = {
        apps: new Map(),    // public id -> Map app id -> {entry, hash, bundle, synced}
        added: new Map(),   // public id -> Set app id
        reports: new Map(), // public id -> how many reports it made
        directory: {},
        nextID: 1,
        addedHere: [],      // {by: public id, id: listing id, app_id}
    };
    state.deviceLibrary = library;
    const appsOf = (device) => {
        if (!library.apps.has(device.public_id)) library.apps.set(device.public_id, new Map());
        return library.apps.get(device.public_id);
    };
    const addedFor = (device) => library.added.get(device.public_id) ?? new Set();

    state.route('POST', /^devices\/apps\/library$/, ({ device, json: body }) => {
        if (!body || !Array.isArray(body.apps)) return refuse(422, 'The library report needs a list of apps.');
        if (body.apps.length > 100) return refuse(422, 'A report lists at most 100 apps.');
        library.reports.set(device.public_id, (library.reports.get(device.public_id) ?? 0) + 1);
        const apps = appsOf(device);
        const needed = [];
        const reported = new Set();
        for (const entry of body.apps) {
            if (!entry || typeof entry.app_id !== 'string' || typeof entry.hash !== 'string') continue;
            reported.add(entry.app_id);
            const known = apps.get(entry.app_id) ?? { id: library.nextID++ };
            apps.set(entry.app_id, { ...known, entry });
            if (known.hash !== entry.hash) needed.push(entry.app_id);
        }
        // What a device no longer reports is no longer in its library.
        for (const id of [...apps.keys()]) if (!reported.has(id)) apps.delete(id);
        return json(200, { needed, added: [...addedFor(device)], directory: library.directory });
    });
    state.route('PUT', /^devices\/apps\/library\/([^/]+)$/, ({ device, match, json: body }) => {
        const known = appsOf(device).get(decodeURIComponent(match[1]));
        if (!known) return refuse(404, "That app isn't in the library.");
        if (!body || typeof body.bundle !== 'string' || typeof body.hash !== 'string')
            return refuse(422, 'The upload needs a hash and a bundle.');
        if (body.hash !== known.entry.hash) return refuse(409, "That isn't the reported version.");
        Object.assign(known, { bundle: body.bundle, hash: body.hash });
        return json(200, { ok: true });
    });
    state.route('POST', /^devices\/apps\/library\/([^/]+)\/synced$/, ({ device, match }) => {
        const id = decodeURIComponent(match[1]);
        library.added.get(device.public_id)?.delete(id);
        const known = appsOf(device).get(id);
        if (known) known.synced = true;
        return json(200, { ok: true });
    });

    // The apps of the device's others, as listings.
    const elsewhere = (device) => {
        const listings = [];
        for (const other of state.others(device))
            for (const [appID, known] of appsOf(other))
                listings.push({ id: known.id, app_id: appID, name: known.entry.name, symbol: known.entry.symbol ?? null,
                    blocker: known.entry.blocker ?? null, from: other.name, from_id: other.public_id,
                    ready: typeof known.bundle === 'string', bundle: known.bundle, hash: known.hash });
        return listings;
    };
    state.route('GET', /^devices\/apps\/elsewhere$/, ({ device }) =>
        json(200, { apps: elsewhere(device).map(({ bundle, hash, ...listing }) => listing) }));
    state.route('GET', /^devices\/apps\/elsewhere\/(\d+)$/, ({ device, match }) => {
        const listing = elsewhere(device).find((one) => one.id === Number(match[1]));
        if (!listing?.ready) return refuse(404, "That app isn't ready to add.");
        return json(200, { bundle: listing.bundle, from_id: listing.from_id, source: 'device', hash: listing.hash });
    });
    state.route('POST', /^devices\/apps\/elsewhere\/(\d+)\/added$/, ({ device, match }) => {
        const listing = elsewhere(device).find((one) => one.id === Number(match[1]));
        if (!listing) return refuse(404, "That app isn't listed.");
        library.addedHere.push({ by: device.public_id, id: listing.id, app_id: listing.app_id });
        return json(200, { ok: true });
    });

    state.controls.push(async (method, route, body) => {
        if (route === '_fake/library/added' && method === 'POST') {
            if (!library.added.has(body.to)) library.added.set(body.to, new Set());
            library.added.get(body.to).add(body.app_id);
            return json(200, { ok: true });
        }
        if (route === '_fake/library/directory' && method === 'POST') {
            library.directory = body?.directory ?? {};
            return json(200, { ok: true });
        }
        if (route === '_fake/library' && method === 'GET')
            return json(200, {
                libraries: Object.fromEntries([...library.apps].map(([id, apps]) => [id, Object.fromEntries(apps)])),
                added: Object.fromEntries([...library.added].map(([id, set]) => [id, [...set]])),
                reports: Object.fromEntries(library.reports),
                added_here: library.addedHere,
            });
        return undefined;
    });
}
