// The frames the page shows come from a source, asked for by index:
//   count()      how many frames it has now
//   frame(k)     frame k's samples, in the samples' units (an array of W * H)
//   sample(k, i) sample i of frame k alone: the spot plot asks every frame
//                for a few samples, which a source may give without the frame
//   index(k)     which frame of the recording frame k is
//   ms(k)        when frame k was read, in ms; null without a timing table
//   total()      how many frames the recording has
// The drawing, the readout, the box, the histogram and the spots ask nothing
// else of it, so a source of another kind (frames arriving as they are
// taken) plugs in beside this one.

// The typed array a frame's samples fill, by their NumPy dtype (DATA.dtype),
// whichever the source.
const SAMPLE_ARRAYS = { '<i4': Int32Array, '<u2': Uint16Array, '<f8': Float64Array };

// The page's own source: each frame's bytes, base64, in its own element
// (`script.frame`, in order), decoded only when it is asked for, so that a
// page of thousands of frames opens as fast as a page of one. The first
// frame comes before the script, the others after it: while the browser
// reads them the source has the ones read so far. Samples of a
// recording whose values span less than 16 bits go in as 16 bits above the
// lowest, `d.frameBase`.
function pageSource(d) {
  const type = SAMPLE_ARRAYS[d.dtype];
  const size = type.BYTES_PER_ELEMENT, base = d.frameBase || 0;
  const elements = document.getElementsByClassName('frame');
  const bytesOf = (text) => {
    const bytes = atob(text);
    const raw = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) raw[i] = bytes.charCodeAt(i);
    return raw;
  };
  // The last few frames asked for: playing and stepping ask for each one
  // several times (the picture, the histogram, the box).
  const decoded = new Map();
  const frame = (k) => {
    let samples = decoded.get(k);
    if (!samples) {
      const raw = bytesOf(elements[k].textContent);
      samples = new type(raw.buffer, 0, raw.length / size);
      if (base) samples = Float64Array.from(samples, (v) => v + base);
      if (decoded.size >= 4) decoded.delete(decoded.keys().next().value);
      decoded.set(k, samples);
    }
    return samples;
  };
  // One sample from the few base64 digits that hold its bytes.
  const sample = (k, i) => {
    if (decoded.has(k)) return decoded.get(k)[i];
    const first = i * size, start = Math.floor(first / 3);
    const raw = bytesOf(elements[k].textContent.slice(start * 4, Math.ceil((first + size) / 3) * 4));
    const view = new DataView(raw.buffer, first - start * 3, size);
    const v = size === 2 ? view.getUint16(0, true) : size === 4 ? view.getInt32(0, true)
        : view.getFloat64(0, true);
    return v + base;
  };
  return {
    count: () => elements.length,
    frame,
    sample,
    index: (k) => d.held[k],
    ms: (k) => (d.heldMs.length ? d.heldMs[k] : null),
    total: () => d.frameCount,
  };
}
