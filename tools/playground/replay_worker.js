// The playground's replays, off the page's thread, so that the page stays
// responsive while a large recording is read. The page posts { source:
// Blob, settings, name } (replay_run.js) and gets { progress } now and then
// and { done } with the result, or { failed } with what went wrong.
import { buffersOf, runReplay } from './replay_run.js';

const module = WebAssembly.compileStreaming(fetch(new URL('quillfen-replay.wasm', import.meta.url)));

addEventListener('message', async ({ data: { source, settings, name } }) => {
    try {
        const done = await runReplay(await module, source, settings, name, (progress) => postMessage({ progress }));
        postMessage({ done }, buffersOf(done));
    } catch (error) {
        postMessage({ failed: error.message });
    }
});
