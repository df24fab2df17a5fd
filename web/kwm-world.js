// <kwm-world src="world.kwm" width="640" height="480">: a kwm22 world in a web
// page. This script plays the browser for the module (kwm22.js and its
// kwm22.wasm, loaded beside it): it streams the world with fetch as it
// arrives, answers the module's URL requests through fetch under the page's
// origin policy, gives the embed its size and mouse events, and paints each
// frame into a <canvas>. The embed parameters are the element's attributes
// (transparent, progressbackground, progressforeground, savestate, ...; any
// attribute is passed on, as an <embed> passes its own), and the module's
// events are DOM events of the element: worldstart, worldcomplete, worldstop,
// downloaderror (detail: url or item name), worldmouse (detail: kind, keys,
// x, y, wheel).
//
// The page must be served with Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp: the module runs on threads over
// shared memory (examples/web/serve.py sends both).

const here = new URL('.', import.meta.url);

// Why a stream ended, as the module is told.
const NPRES_DONE = 0;
const NPRES_NETWORK_ERR = 1;
const NPRES_USER_BREAK = 2;

// Window messages the embed hears, and their key bits.
const WM_MOUSEMOVE = 0x200, WM_LBUTTONDOWN = 0x201, WM_LBUTTONUP = 0x202;
const WM_RBUTTONDOWN = 0x204, WM_RBUTTONUP = 0x205, WM_MBUTTONDOWN = 0x207, WM_MBUTTONUP = 0x208;
const WM_MOUSEWHEEL = 0x20a;
const MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;

// Attribute names the module knows by another spelling; every other attribute
// goes to the module under its own name, and the module ignores what it does
// not know.
const parameterNames = {
  transparent: 'Transparent',
  progressbackground: 'ProgressBackground',
  progressforeground: 'ProgressForeground',
  savestate: 'SaveState',
  downloadsize: 'DownloadSize',
  antialiased: 'Antialiased',
  dithered: 'Dithered',
  cameraposition: 'CameraPosition',
  cameratarget: 'CameraTarget',
  cameraup: 'CameraUp',
  camerafov: 'CameraFov',
};

// The URLs a world may read: http(s) only, as in every other host of the
// module. The browser itself then applies the page's CORS and embedder policy.
export function allowedUrl(url, base) {
  let resolved;
  try {
    resolved = new URL(url, base);
  } catch (e) {
    return null;
  }
  return resolved.protocol === 'http:' || resolved.protocol === 'https:' ? resolved.href : null;
}

class Host {
  constructor() {
    this.elements = new Map();
    this.nextId = 1;
    this.module = null;
    this.whenReady = new Promise((resolve, reject) => {
      this.resolveReady = resolve;
      this.rejectReady = reject;
    });
    const script = document.createElement('script');
    script.src = new URL('kwm22.js', here).href;
    script.onload = () => {
      // eslint-disable-next-line no-undef
      createKwmModule({
        kwmHost: this,
        locateFile: (name) => new URL(name, here).href,
        mainScriptUrlOrBlob: script.src,
      }).then((m) => {
        this.module = m;
        if (this.started) this.begin_();
      }, (e) => this.rejectReady(e));
    };
    script.onerror = () => this.rejectReady(new Error('kwm22.js could not be loaded'));
    document.head.appendChild(script);
  }

  // The names the module calls (web/src/web_host.cpp). ready: its UI thread
  // runs the browser loop (which may come before or after the module's promise).
  ready() {
    this.started = true;
    if (this.module) this.begin_();
  }
  // Commands go in only once the UI thread runs: the clock's first.
  begin_() {
    if (this.virtualClock) this.module._kwm_web_virtual_clock(1);
    this.resolveReady(this.module);
  }
  failed() { this.rejectReady(new Error('the module did not start')); }
  frame(id, data, width, height) {
    const element = this.elements.get(id);
    this.module._kwm_web_frame_taken(id);
    if (element) element.paint_(data, width, height);
  }
  moduleEvent(id, type, kind, keys, x, y, wheel, name) {
    const element = this.elements.get(id);
    if (!element) return;
    if (type === 'worldmouse') {
      element.dispatchEvent(new CustomEvent(type, { detail: { kind, keys, x, y, wheel } }));
    } else if (type === 'downloaderror') {
      element.dispatchEvent(new CustomEvent(type, { detail: { item: name } }));
    } else if (type === 'settled') {
      element.dispatchEvent(new CustomEvent('settled', { detail: { settled: kind === 1, clock: keys >>> 0, virtual: x === 1 } }));
    } else if (type === 'embederror') {
      element.dispatchEvent(new CustomEvent('downloaderror', { detail: { error: kind } }));
    } else {
      element.dispatchEvent(new CustomEvent(type));
    }
  }
  requestUrl(id, request, url) {
    const element = this.elements.get(id);
    if (element) element.request_(request, url);
    else this.module._kwm_web_stream_end(id, request, NPRES_USER_BREAK);
  }
  cancelStream(id, stream) {
    const element = this.elements.get(id);
    if (element) element.cancel_(stream);
  }
  destroyed(id, at, length) {
    const element = this.elements.get(id);
    const bytes = at && length > 0 ? this.module.kwmCopyOut(at, length) : null;
    if (at) this.module._free(at);
    this.elements.delete(id);
    if (element) element.keepState_(bytes);
  }
}

// The module calls the host while the page's thread runs the calls its
// threads queued. Nothing may call back into the module from there: a call
// that had to wait for a lock held by a thread that is itself waiting for
// room in that queue would never return. So each call is put off until the
// queue has been run.
for (const name of ['ready', 'failed', 'frame', 'moduleEvent', 'requestUrl', 'cancelStream', 'destroyed']) {
  const direct = Host.prototype[name];
  Host.prototype[name] = function (...args) { queueMicrotask(() => direct.apply(this, args)); };
}

let host = null;
function theHost() {
  if (!host) host = new Host();
  return host;
}

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// 0x00BBGGRR of a CSS colour, white when there is none (a transparent page).
function colourRef(css) {
  const m = /rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)/.exec(css || '');
  if (!m || (m[4] !== undefined && Number(m[4]) === 0)) return 0xffffff;
  return (Number(m[3]) << 16) | (Number(m[2]) << 8) | Number(m[1]);
}

function keysOf(event) {
  let keys = 0;
  if (event.buttons & 1) keys |= MK_LBUTTON;
  if (event.buttons & 2) keys |= MK_RBUTTON;
  if (event.buttons & 4) keys |= MK_MBUTTON;
  if (event.shiftKey) keys |= MK_SHIFT;
  if (event.ctrlKey) keys |= MK_CONTROL;
  return keys;
}

export class KwmWorld extends HTMLElement {
  static get observedAttributes() { return ['width', 'height']; }

  // Runs the module on a virtual clock that only settle() moves, so that a
  // world's time is exact (tests, pictures to compare). Before the first
  // element of the page connects.
  static useVirtualClock() { theHost().virtualClock = true; }

  // Moves a virtual clock forward by ms, waits until the module has drawn all
  // it will (at most limitMs of real time) and resolves with whether it
  // settled, the clock's reading (ms) and whether it is virtual; the canvas
  // then holds that picture.
  settle(ms = 0, limitMs = 30000) {
    return new Promise((resolve) => {
      this.addEventListener('settled', (e) => resolve(e.detail), { once: true });
      this.module_._kwm_web_settle(this.id_, ms, limitMs);
    });
  }

  constructor() {
    super();
    this.canvas = document.createElement('canvas');
    this.canvas.style.display = 'block';
    this.attachShadow({ mode: 'open' }).appendChild(this.canvas);
    this.id_ = 0;
    this.streams = new Map();
    this.frames = 0;
    this.firstFrame = null;
  }

  get size_() {
    const number = (name, fallback) => {
      const n = parseInt(this.getAttribute(name), 10);
      return Number.isFinite(n) && n >= 0 ? Math.min(n, 8192) : fallback;
    };
    return [number('width', 300), number('height', 150)];
  }

  // The canvas's place in the page, in whole pixels.
  place_() {
    const r = this.canvas.getBoundingClientRect();
    return [Math.round(r.left + window.scrollX), Math.round(r.top + window.scrollY)];
  }

  stateKey_() {
    const ordinal = [...document.querySelectorAll('kwm-world')].indexOf(this);
    return `kwm22:${location.pathname}:${ordinal}`;
  }

  async connectedCallback() {
    if (this.id_) return;
    const [width, height] = this.size_;
    this.canvas.width = width;
    this.canvas.height = height;
    this.context = this.canvas.getContext('2d');
    const h = theHost();
    const id = h.nextId++;
    this.id_ = id;
    this.host_ = h;
    let m;
    try {
      m = await h.whenReady;
    } catch (e) {
      this.dispatchEvent(new CustomEvent('downloaderror', { detail: { error: String(e) } }));
      return;
    }
    if (this.id_ !== id) return;
    h.elements.set(id, this);
    this.module_ = m;

    const names = [], values = [];
    for (const attribute of this.attributes) {
      names.push(parameterNames[attribute.name] || attribute.name);
      values.push(attribute.value);
    }
    const list = (items) => {
      const bytes = new TextEncoder().encode(items.map((s) => s + '\0').join(''));
      return m.kwmCopyIn(bytes);
    };
    let saved = null;
    const stored = sessionStorage.getItem(this.stateKey_());
    if (stored) {
      try { saved = fromBase64(stored); } catch (e) { saved = null; }
    }
    const namesAt = list(names), valuesAt = list(values);
    const savedAt = saved ? m.kwmCopyIn(saved) : 0;
    const page = this.parentElement ? colourRef(getComputedStyle(this.parentElement).backgroundColor) : 0xffffff;
    const [x, y] = this.place_();
    m._kwm_web_create(id, x, y, width, height, page, namesAt, valuesAt, names.length, savedAt, saved ? saved.length : 0);
    m._free(namesAt);
    m._free(valuesAt);
    if (savedAt) m._free(savedAt);
    this.listen_();
    this.started = performance.now();
    const src = this.getAttribute('src');
    if (src) this.stream_(0, src, false);
  }

  disconnectedCallback() {
    if (!this.id_ || !this.module_) return;
    for (const stream of this.streams.values()) stream.abort.abort();
    this.streams.clear();
    this.module_._kwm_web_destroy(this.id_);
    this.id_ = 0;
  }

  attributeChangedCallback(name) {
    if (!this.module_ || !this.id_) return;
    const [width, height] = this.size_;
    this.canvas.width = width;
    this.canvas.height = height;
    const [x, y] = this.place_();
    this.module_._kwm_web_resize(this.id_, x, y, width, height);
  }

  keepState_(bytes) {
    const key = this.stateKey_();
    if (bytes && this.hasAttribute('savestate')) sessionStorage.setItem(key, toBase64(bytes));
    else sessionStorage.removeItem(key);
  }

  paint_(data, width, height) {
    if (width !== this.canvas.width || height !== this.canvas.height) return;
    this.context.putImageData(new ImageData(new Uint8ClampedArray(data.buffer, 0, width * height * 4), width, height), 0, 0);
    if (!this.frames++) this.firstFrame = performance.now() - this.started;
    this.dispatchEvent(new CustomEvent('frame'));
  }

  listen_() {
    const m = this.module_;
    const send = (message, event, extra = 0) => {
      if (!this.id_) return;
      const r = this.canvas.getBoundingClientRect();
      const x = Math.round(event.clientX - r.left), y = Math.round(event.clientY - r.top);
      const keys = keysOf(event);
      m._kwm_web_mouse(this.id_, message, keys | (extra << 16), ((y & 0xffff) << 16) | (x & 0xffff));
    };
    const down = [WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN];
    const up = [WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP];
    this.canvas.addEventListener('mousemove', (e) => send(WM_MOUSEMOVE, e));
    this.canvas.addEventListener('mousedown', (e) => { if (e.button < 3) send(down[e.button], e); });
    this.canvas.addEventListener('mouseup', (e) => { if (e.button < 3) send(up[e.button], e); });
    this.canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    this.canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      // 120 a notch, positive away from the user.
      const delta = Math.max(-32768, Math.min(32767, Math.round(-e.deltaY / (e.deltaMode ? 1 : 100)) * 120));
      send(WM_MOUSEWHEEL, e, delta & 0xffff);
    }, { passive: false });
  }

  // A URL the module asked for (stream below 0) or the world (0).
  request_(stream, url) {
    const base = this.worldUrl || document.baseURI;
    const allowed = allowedUrl(url, base);
    if (!allowed) {
      this.dispatchEvent(new CustomEvent('downloaderror', { detail: { url, refused: true } }));
      this.module_._kwm_web_stream_end(this.id_, stream, NPRES_NETWORK_ERR);
      return;
    }
    this.stream_(stream, allowed, true);
  }

  cancel_(stream) {
    const s = this.streams.get(stream);
    if (s) s.abort.abort();
    this.streams.delete(stream);
  }

  async stream_(stream, url, requested) {
    const m = this.module_;
    const id = this.id_;
    const abort = new AbortController();
    this.streams.set(stream, { abort });
    let absolute = url;
    if (!requested) {
      absolute = allowedUrl(url, document.baseURI);
      if (!absolute) {
        this.dispatchEvent(new CustomEvent('downloaderror', { detail: { url, refused: true } }));
        return;
      }
      this.worldUrl = absolute;
    }
    let reason = NPRES_DONE;
    try {
      const response = await fetch(absolute, { signal: abort.signal });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const size = Number(response.headers.get('Content-Length')) || 0;
      const mime = (response.headers.get('Content-Type') || (requested ? 'application/octet-stream'
        : 'application/vnd.talvora.kwm22')).split(';')[0].trim();
      const at = m.kwmCopyString(absolute), mimeAt = m.kwmCopyString(mime);
      m._kwm_web_stream_open(id, stream, at, mimeAt, size > 0x7fffffff ? 0 : size);
      m._free(at);
      m._free(mimeAt);
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (this.id_ !== id || !this.streams.has(stream)) return;
        const bytes = m.kwmCopyIn(value);
        m._kwm_web_stream_write(id, stream, bytes, value.length);
        m._free(bytes);
      }
    } catch (e) {
      if (abort.signal.aborted) return;  // the module ended it, or the element went
      reason = NPRES_NETWORK_ERR;
      this.dispatchEvent(new CustomEvent('downloaderror', { detail: { url: absolute, error: String(e) } }));
    }
    if (this.id_ !== id || !this.streams.has(stream)) return;
    this.streams.delete(stream);
    m._kwm_web_stream_end(id, stream, reason);
  }
}

customElements.define('kwm-world', KwmWorld);
