// The site's public gallery catalogue for the fake relay: the Directory's listings, which the
// program reads without a device token. Written from the description of that path alone.
//
//   GET gallery/apps.json              {"apps": [...]}: the listings as set, in order
//
// Control endpoints:
//   POST /_fake/gallery                {apps: [...], hold?: true}: the listings answered from now
//                                      on; with hold, answers wait until the release
//   POST /_fake/gallery/release        answers every held request, with the listings of then

export function attach(server, state) {
    const gallery = { apps: [], hold: false, held: [] };
    const listings = () => ({ status: 200, json: { apps: structuredClone(gallery.apps) } });

    state.route('GET', /^gallery\/apps\.json$/, () => {
        if (!gallery.hold) return listings();
        return new Promise((resolve) => gallery.held.push(resolve));
    }, { auth: false });

    state.controls.push(async (method, route, body) => {
        if (route === '_fake/gallery' && method === 'POST') {
            gallery.apps = Array.isArray(body?.apps) ? body.apps : [];
            gallery.hold = body?.hold === true;
            return { status: 200, json: { ok: true } };
        }
        if (route === '_fake/gallery/release' && method === 'POST') {
            const waiting = gallery.held;
            gallery.held = [];
            gallery.hold = false;
            for (const resolve of waiting) resolve(listings());
            return { status: 200, json: { released: waiting.length } };
        }
        return undefined;
    });
}
