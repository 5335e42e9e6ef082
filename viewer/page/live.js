// The live page's source of frames (frames.js's interface): the recorder
// that serves the page. Frame k is one it has shown, the last the newest;
// it keeps those of the last 60 s for the spot plot, and calls `shown` for
// each new one. A slow page skips frames rather than falling behind. A
// frame is eight little-endian doubles (its sequence number, its index, its
// time in ms, the frames recorded, skipped and empty, 1 once the stream
// ended, 0), then its samples. Paused, the page keeps what it shows and only
// counts what arrives; the recorder records on.
const LIVE_PLOT_MS = 60000;
function liveSource(d, shown) {
  const type = { '<i4': Int32Array, '<u2': Uint16Array, '<f8': Float64Array }[d.dtype];
  const token = new URLSearchParams(location.search).get('token') || '';
  const status = $('live-status');
  const kept = [];  // {samples, index, ms}, oldest first
  const arrivals = [];  // when the frames of the last second came, in ms
  let sequence = 0, received = 0, paused = false, ended = false, facts = null;

  const showStatus = () => {
    const seconds = (ms) => (ms / 1000).toFixed(3) + ' s';
    const last = kept[kept.length - 1];
    status.textContent = (facts
        ? `frame ${last.index} at ${seconds(last.ms)}, ${arrivals.length} frames/s ` +
          `received; recorded ${facts.recorded}, skipped ${facts.skipped}, empty ${facts.empty}`
        : 'no frame yet') + (ended ? '; the stream ended' : paused ? '; paused' : '');
  };
  const end = () => {
    ended = true;
    status.dataset.ended = 'true';
    showStatus();
  };

  function take(buffer) {
    const header = new Float64Array(buffer, 0, 8);
    sequence = header[0];
    received += 1;
    status.dataset.received = received;
    const now = performance.now();
    arrivals.push(now);
    while (arrivals[0] <= now - 1000) arrivals.shift();
    if (!paused) {
      kept.push({ samples: new type(buffer, 64), index: header[1], ms: header[2] });
      while (kept[0].ms < header[2] - LIVE_PLOT_MS) kept.shift();
      facts = { recorded: header[3], skipped: header[4], empty: header[5] };
      status.dataset.index = header[1];
      shown();
    }
    if (header[6] === 1) end();
    showStatus();
  }

  async function poll() {
    while (!ended) {
      try {
        const frame = await fetch(`frame?token=${token}&after=${sequence}`, { cache: 'no-store' });
        if (frame.status === 200) {
          take(await frame.arrayBuffer());
        } else if (frame.status === 204) {
          const state = await (await fetch(`status?token=${token}`, { cache: 'no-store' })).json();
          if (state.ended) end();
        } else {
          end();
        }
      } catch (failed) {
        end();  // the recorder has closed
      }
    }
  }

  $('live-pause').addEventListener('click', () => {
    paused = !paused;
    $('live-pause').textContent = paused ? 'Resume' : 'Pause';
    showStatus();
  });
  return {
    count: () => kept.length,
    frame: (k) => kept[k].samples,
    sample: (k, i) => kept[k].samples[i],
    index: (k) => kept[k].index,
    ms: (k) => kept[k].ms,
    total: () => (facts ? facts.recorded : 0),
    start: poll,
  };
}
