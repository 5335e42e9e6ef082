// The live page's source of frames (frames.js's interface): the recorder
// that serves the page. Frame k is one it has shown, the last the newest;
// it keeps those of the last 60 s for the spot plot, and calls `shown` for
// each new one. A slow page skips frames rather than falling behind. A
// frame is eight little-endian doubles (its sequence number, its index, its
// time in ms, the frames recorded, skipped and empty, 1 once the stream
// ended, the recorder's wall clock in ms when it read the frame), then its
// samples. Paused, the page keeps what it shows and only counts what
// arrives; the recorder records on. A recorder that is busy (503: its
// clients are all taken) or that does not answer is asked again, each time
// a little later; the page stops when the stream ends, when the recorder
// refuses it, or when it has not answered for LIVE_GONE_MS.
//
// For each frame it drew the page keeps [its index, the recorder's stamp,
// Date.now() once drawn] (of the last LIVE_LATENCY_KEPT at most), which
// window.thermalPage.latency() returns: both clocks are this machine's.
const LIVE_PLOT_MS = 60000;
const LIVE_RETRY_FIRST_MS = 250, LIVE_RETRY_MOST_MS = 4000;
const LIVE_GONE_MS = 30000;
const LIVE_LATENCY_KEPT = 100000;
function liveSource(d, shown) {
  const type = SAMPLE_ARRAYS[d.dtype];
  const token = new URLSearchParams(location.search).get('token') || '';
  const status = $('live-status');
  const kept = [];  // {samples, index, ms}, oldest first
  const arrivals = [];  // when the frames of the last second came, in ms
  let sequence = 0, received = 0, paused = false, ended = false, facts = null;
  let trouble = '';  // why the page is waiting to ask again, or why it stopped
  const latency = [];  // [index, stamp, drawn] of the frames drawn, oldest first

  // One line, whose state comes first: a narrow window cuts its end, and
  // its title holds the whole of it.
  const showStatus = () => {
    const seconds = (ms) => (ms / 1000).toFixed(3) + ' s';
    const last = kept[kept.length - 1];
    const state = [trouble, ended ? 'the stream ended' : paused ? 'paused' : ''];
    status.textContent = status.title = [...state.filter(Boolean), facts
        ? `frame ${last.index} at ${seconds(last.ms)}, ${arrivals.length} frames/s ` +
          `received; recorded ${facts.recorded}, skipped ${facts.skipped}, empty ${facts.empty}`
        : 'no frame yet'].join('; ');
  };
  const end = () => {
    ended = true;
    status.dataset.ended = 'true';
    showStatus();
  };
  // Why the page asks again later (data-busy on #live-status meanwhile), or
  // why it stopped asking.
  const troubled = (why, again) => {
    trouble = why;
    if (again) status.dataset.busy = 'true';
    else delete status.dataset.busy;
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
      if (latency.length === LIVE_LATENCY_KEPT) latency.splice(0, LIVE_LATENCY_KEPT / 2);
      latency.push([header[1], header[7], Date.now()]);
    }
    if (header[6] === 1) end();
    showStatus();
  }

  // One request: its status and, when 200, its body read by `read`; null
  // when no answer came (the connection failed or broke).
  async function ask(what, read) {
    try {
      const answer = await fetch(`${what}token=${token}`, { cache: 'no-store' });
      return { status: answer.status, body: answer.status === 200 ? await read(answer) : null };
    } catch (failed) {
      return null;
    }
  }

  async function poll() {
    window.thermalPage = Object.assign(window.thermalPage || {},
        { latency: () => latency.map((l) => l.slice()) });
    let delay = 0, silentSince = null;
    while (!ended) {
      let answer = await ask(`frame?after=${sequence}&`, (a) => a.arrayBuffer());
      if (answer && answer.status === 200) {
        take(answer.body);
      } else if (answer && answer.status === 204) {
        answer = await ask('status?', (a) => a.json());
        if (answer && answer.status === 200 && answer.body.ended) end();
      }
      if (answer && (answer.status === 200 || answer.status === 204)) {
        delay = 0;
        silentSince = null;
        if (trouble) troubled('', false);
        continue;
      }
      if (answer && answer.status !== 503) {
        troubled(`the recorder answered ${answer.status}; stopped`, false);
        return;
      }
      const now = performance.now();
      if (answer) {
        silentSince = null;
      } else if (silentSince === null) {
        silentSince = now;
      } else if (now - silentSince >= LIVE_GONE_MS) {
        troubled('the recorder no longer answers', false);
        end();
        return;
      }
      delay = Math.min(delay ? delay * 2 : LIVE_RETRY_FIRST_MS, LIVE_RETRY_MOST_MS);
      troubled(answer ? 'the recorder is busy, asking again' : 'no answer, asking again', true);
      await new Promise((resolve) => setTimeout(resolve, delay));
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
