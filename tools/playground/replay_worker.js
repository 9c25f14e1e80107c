// The playground's replays, off the page's thread, so that the page stays
// responsive while a large recording is read. The page posts { module,
// source: Blob, settings, name } (replay_run.js; module, quillfen-replay.wasm
// compiled once by the page) and gets { progress } now and then and { done }
// with the result, or { failed } with what went wrong.
import { buffersOf, runReplay } from './replay_run.js';

addEventListener('message', async ({ data: { module, source, settings, name } }) => {
    try {
        const done = await runReplay(module, source, settings, name, (progress) => postMessage({ progress }));
        postMessage({ done }, buffersOf(done));
    } catch (error) {
        postMessage({ failed: error.message });
    }
});
