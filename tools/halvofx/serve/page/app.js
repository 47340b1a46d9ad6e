'use strict';
// The tuning page: reads the metadata and the live state from the server, shows each equaliser's
// response with a handle per active band, and sends every edit as a parameter change. Changes
// made anywhere else arrive through the event stream.

const token = new URLSearchParams(location.search).get('token') || '';
const COALESCE_MS = 20;           // at most one change per parameter per this interval
const PLOT = { w: 960, h: 380, left: 44, right: 10, top: 10, bottom: 24, fMin: 10, fMax: 24000, dbMin: -24, dbMax: 24 };
const TYPE_SHORT = ['PK', 'LS', 'HS', 'LP', 'HP'];

const meta = { byName: new Map(), groups: [], equalisers: [], bands: new Map() };
const values = new Map();         // name -> value, as the engine holds it
const page = { eq: 'eq1', selected: 0, sentHere: 0, response: null, dragging: null };

// --- Talking to the server ----------------------------------------------------------------------

async function api(path, options = {}) {
  const headers = Object.assign({ 'X-Halvo-Token': token }, options.headers || {});
  const res = await fetch('/api/' + path, Object.assign({}, options, { headers }));
  const type = res.headers.get('Content-Type') || '';
  const body = type.startsWith('application/json') ? await res.json() : await res.text();
  if (!res.ok) throw new Error((body && body.error) || ('HTTP ' + res.status));
  return body;
}

function postJson(path, body) {
  return api(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

// Edits wait here until their parameter's interval is over and no request is on its way, so the
// device gets them in order, the last value of every parameter always included.
const sender = {
  pending: new Map(), lastSent: new Map(), busy: false, timer: 0,
  set(name, value) {
    this.pending.set(name, value);
    this.schedule();
  },
  holds(name) { return this.pending.has(name) || this.inFlight.has(name); },
  inFlight: new Set(),
  schedule() {
    if (this.busy || this.timer || this.pending.size === 0) return;
    const now = performance.now();
    let wait = Infinity;
    for (const name of this.pending.keys()) {
      wait = Math.min(wait, Math.max(0, (this.lastSent.get(name) || -1e9) + COALESCE_MS - now));
    }
    this.timer = setTimeout(() => { this.timer = 0; this.flush(); }, wait);
  },
  async flush() {
    const now = performance.now();
    const changes = [];
    for (const [name, value] of this.pending) {
      if ((this.lastSent.get(name) || -1e9) + COALESCE_MS <= now + 0.5) changes.push({ name, value });
    }
    if (changes.length === 0) { this.schedule(); return; }
    for (const c of changes) { this.pending.delete(c.name); this.lastSent.set(c.name, now); this.inFlight.add(c.name); }
    this.busy = true;
    page.sentHere += changes.length;
    try {
      const answer = await postJson('changes', { changes });
      for (const r of answer.results) {
        if (!this.pending.has(r.name) && r.applied !== null) {
          values.set(r.name, r.applied);
          if (r.limited) flashLimited(r.name);
        }
        if (!r.taken && r.block) showError('the module did not take ' + r.name + ' = ' + r.requested);
      }
    } catch (e) {
      showError(e.message);
    } finally {
      for (const c of changes) this.inFlight.delete(c.name);
      this.busy = false;
      renderAll();
      this.schedule();
    }
  },
};

function change(name, value) {
  values.set(name, value);
  sender.set(name, value);
  renderAll();
}

// --- Metadata and names -------------------------------------------------------------------------

function bandName(eq, band, field) {
  return meta.bands.get(eq + ':' + band + ':' + field);
}
function entryOf(name) { return meta.byName.get(name); }
function limitsOf(name) {
  const e = entryOf(name);
  return { min: e.min ?? e.control.min, max: e.max ?? e.control.max };
}
function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }
function eqDef() { return meta.equalisers.find((e) => e.key === page.eq); }
function eqActiveName(eq) {
  return { eq1: 'RNDR_IPEQ_ACTIVE', eq1r: 'RNDR_IPEQ_ACTIVE', eq2: 'RNDR_IPEQ_2_ACTIVE', eq3: 'RNDR_IPEQ_3_ACTIVE' }[eq];
}
function discrete() { return (values.get('RNDR_DISCRETE_EQ_MODE') || 0) !== 0; }

// --- Plot ---------------------------------------------------------------------------------------

const svgNs = 'http://www.w3.org/2000/svg';
function el(tag, attrs, parent) {
  const node = document.createElementNS(svgNs, tag);
  for (const k in attrs) node.setAttribute(k, attrs[k]);
  if (parent) parent.appendChild(node);
  return node;
}
function fx(f) {
  const t = Math.log(f / PLOT.fMin) / Math.log(PLOT.fMax / PLOT.fMin);
  return PLOT.left + t * (PLOT.w - PLOT.left - PLOT.right);
}
function fFromX(x) {
  const t = (x - PLOT.left) / (PLOT.w - PLOT.left - PLOT.right);
  return PLOT.fMin * Math.pow(PLOT.fMax / PLOT.fMin, t);
}
function dy(db) {
  const t = (clamp(db, PLOT.dbMin - 40, PLOT.dbMax + 40) - PLOT.dbMax) / (PLOT.dbMin - PLOT.dbMax);
  return PLOT.top + t * (PLOT.h - PLOT.top - PLOT.bottom);
}
function dbFromY(y) {
  const t = (y - PLOT.top) / (PLOT.h - PLOT.top - PLOT.bottom);
  return PLOT.dbMax + t * (PLOT.dbMin - PLOT.dbMax);
}

const plot = { svg: null, curves: null, handles: null };

function buildPlot() {
  const svg = document.getElementById('plot');
  plot.svg = svg;
  const grid = el('g', {}, svg);
  for (const f of [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]) {
    el('line', { class: 'grid', x1: fx(f), x2: fx(f), y1: PLOT.top, y2: PLOT.h - PLOT.bottom }, grid);
    const t = el('text', { class: 'axis', x: fx(f), y: PLOT.h - 8, 'text-anchor': 'middle' }, grid);
    t.textContent = f >= 1000 ? f / 1000 + 'k' : String(f);
  }
  for (let db = PLOT.dbMin; db <= PLOT.dbMax; db += 6) {
    el('line', { class: 'grid' + (db === 0 ? ' zero' : ''), x1: PLOT.left, x2: PLOT.w - PLOT.right, y1: dy(db), y2: dy(db) }, grid);
    const t = el('text', { class: 'axis', x: PLOT.left - 6, y: dy(db) + 4, 'text-anchor': 'end' }, grid);
    t.textContent = (db > 0 ? '+' : '') + db;
  }
  plot.curves = el('g', {}, svg);
  plot.handles = el('g', {}, svg);
}

function pathOf(freq, db) {
  let d = '';
  for (let i = 0; i < freq.length; i++) {
    if (freq[i] < PLOT.fMin || freq[i] > PLOT.fMax || db[i] === null) continue;
    d += (d ? 'L' : 'M') + fx(freq[i]).toFixed(1) + ' ' + dy(db[i]).toFixed(1);
  }
  return d;
}

function renderCurves() {
  const r = page.response;
  plot.curves.textContent = '';
  if (!r) return;
  r.sections.forEach((s, i) => {
    if (!s.active || s.kind === 'no section') return;
    el('path', { class: 'band' + (s.band === page.selected ? ' sel' : ''), d: pathOf(r.freq, r.quantised.bands[i]) }, plot.curves);
  });
  // The ideal design on top, dashed, so that it shows where it lies on the words' response.
  el('path', { class: 'total', d: pathOf(r.freq, r.quantised.total) }, plot.curves);
  el('path', { class: 'ideal', d: pathOf(r.freq, r.ideal.total) }, plot.curves);
  document.getElementById('eq-quant').textContent =
    'ideal vs quantised: ' + r.largest.db.toFixed(4) + ' dB at ' + Math.round(r.largest.freq) + ' Hz';
}

function renderHandles() {
  const g = plot.handles;
  const eq = page.eq;
  const existing = new Map([...g.children].map((h) => [Number(h.dataset.band), h]));
  for (let band = 1; band <= 10; band++) {
    const active = (values.get(bandName(eq, band, 'Active')) || 0) !== 0;
    let h = existing.get(band);
    if (!active) { if (h) h.remove(); continue; }
    if (!h) h = makeHandle(band);
    const f = values.get(bandName(eq, band, 'Frequency'));
    const type = values.get(bandName(eq, band, 'Type'));
    const gain = type >= 3 ? 0 : values.get(bandName(eq, band, 'Gain'));
    h.setAttribute('transform', 'translate(' + fx(f).toFixed(1) + ' ' + dy(gain).toFixed(1) + ')');
    h.classList.toggle('sel', band === page.selected);
    h.setAttribute('aria-label', 'Band ' + band + ': ' + Math.round(f) + ' Hz, ' + gain.toFixed(1) + ' dB, Q ' + values.get(bandName(eq, band, 'Q')).toFixed(2));
  }
}

function makeHandle(band) {
  const h = el('g', { class: 'handle', tabindex: '0', role: 'slider', 'data-band': band }, plot.handles);
  el('circle', { r: 11 }, h);
  el('text', {}, h).textContent = band;
  h.addEventListener('pointerdown', (ev) => startDrag(ev, band, h));
  h.addEventListener('wheel', (ev) => { ev.preventDefault(); select(band); nudgeQ(band, ev.deltaY < 0 ? 1 : -1); }, { passive: false });
  h.addEventListener('focus', () => select(band));
  h.addEventListener('keydown', (ev) => handleKey(ev, band));
  return h;
}

function svgPoint(ev) {
  const box = plot.svg.getBoundingClientRect();
  return { x: (ev.clientX - box.left) * PLOT.w / box.width, y: (ev.clientY - box.top) * PLOT.h / box.height };
}

function startDrag(ev, band, h) {
  ev.preventDefault();
  select(band);
  h.focus({ preventScroll: true });
  h.setPointerCapture(ev.pointerId);
  h.classList.add('drag');
  page.dragging = band;
  const move = (e) => moveBand(band, svgPoint(e));
  const end = () => {
    h.classList.remove('drag');
    page.dragging = null;
    h.removeEventListener('pointermove', move);
    h.removeEventListener('pointerup', end);
    h.removeEventListener('pointercancel', end);
  };
  h.addEventListener('pointermove', move);
  h.addEventListener('pointerup', end);
  h.addEventListener('pointercancel', end);
}

function moveBand(band, p) {
  const fName = bandName(page.eq, band, 'Frequency');
  const gName = bandName(page.eq, band, 'Gain');
  const fl = limitsOf(fName), gl = limitsOf(gName);
  const f = clamp(fFromX(p.x), fl.min, fl.max);
  change(fName, Math.round(f * 10) / 10);
  if (values.get(bandName(page.eq, band, 'Type')) < 3) {
    change(gName, Math.round(clamp(dbFromY(p.y), gl.min, gl.max) * 10) / 10);
  }
}

function nudgeQ(band, direction) {
  const name = bandName(page.eq, band, 'Q');
  const l = limitsOf(name);
  const q = values.get(name) * Math.pow(1.08, direction);
  change(name, Math.round(clamp(q, l.min, l.max) * 1000) / 1000);
}

function handleKey(ev, band) {
  const fName = bandName(page.eq, band, 'Frequency');
  const gName = bandName(page.eq, band, 'Gain');
  const step = ev.shiftKey ? 10 : 1;
  const f = values.get(fName), g = values.get(gName);
  const fl = limitsOf(fName), gl = limitsOf(gName);
  let handled = true;
  if (ev.key === 'ArrowRight') change(fName, Math.round(clamp(f * Math.pow(2, step / 48), fl.min, fl.max) * 10) / 10);
  else if (ev.key === 'ArrowLeft') change(fName, Math.round(clamp(f / Math.pow(2, step / 48), fl.min, fl.max) * 10) / 10);
  else if (ev.key === 'ArrowUp') change(gName, Math.round(clamp(g + 0.1 * step, gl.min, gl.max) * 10) / 10);
  else if (ev.key === 'ArrowDown') change(gName, Math.round(clamp(g - 0.1 * step, gl.min, gl.max) * 10) / 10);
  else if (ev.key === '+' || ev.key === '=') nudgeQ(band, 1);
  else if (ev.key === '-' || ev.key === '_') nudgeQ(band, -1);
  else handled = false;
  if (handled) ev.preventDefault();
}

function select(band) {
  if (page.selected === band) return;
  page.selected = band;
  renderAll();
}

// The curves come from the server (the words as the DSP applies them); one request at a time,
// the latest state always asked for last.
const curves = { busy: false, again: false };
async function refreshCurves() {
  if (curves.busy) { curves.again = true; return; }
  curves.busy = true;
  try {
    const def = eqDef();
    const r = await api('response?target=' + def.target + '&channel=' + def.channel + '&points=240');
    if (def.key === page.eq) { page.response = r; renderCurves(); }
  } catch (e) {
    showError(e.message);
  } finally {
    curves.busy = false;
    if (curves.again) { curves.again = false; refreshCurves(); }
  }
}

// --- Band table ---------------------------------------------------------------------------------

const table = { rows: [] };
function buildTable() {
  const body = document.querySelector('#bands tbody');
  const typeChoices = entryOf(bandName('eq1', 1, 'Type')).choices;
  for (let band = 1; band <= 10; band++) {
    const tr = document.createElement('tr');
    tr.innerHTML = '<td class="num">' + band + '</td>' +
      '<td><label class="switch"><input type="checkbox" data-field="Active" aria-label="Band ' + band + ' on"><span class="track"></span></label></td>' +
      '<td><select data-field="Type" aria-label="Band ' + band + ' type">' +
      typeChoices.map((c) => '<option value="' + c.value + '">' + c.name + '</option>').join('') + '</select></td>' +
      '<td><input type="number" data-field="Frequency" step="1" aria-label="Band ' + band + ' frequency in Hz"></td>' +
      '<td><input type="number" data-field="Gain" step="0.1" aria-label="Band ' + band + ' gain in dB"></td>' +
      '<td><input type="number" data-field="Q" step="0.01" aria-label="Band ' + band + ' Q"></td>';
    tr.addEventListener('focusin', () => select(band));
    tr.addEventListener('click', () => select(band));
    for (const input of tr.querySelectorAll('[data-field]')) {
      const field = input.dataset.field;
      if (input.type === 'number') {
        input.addEventListener('change', () => {
          const v = Number(input.value);
          if (input.value === '' || !isFinite(v)) { renderTable(); return; }
          change(bandName(page.eq, band, field), v);
        });
        input.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') input.dispatchEvent(new Event('change')); });
      } else if (input.type === 'checkbox') {
        input.addEventListener('change', () => change(bandName(page.eq, band, field), input.checked ? 1 : 0));
      } else {
        input.addEventListener('change', () => change(bandName(page.eq, band, field), Number(input.value)));
      }
    }
    body.appendChild(tr);
    table.rows.push(tr);
  }
}

function setField(input, value) {
  if (document.activeElement === input && input.type === 'number') return;
  if (input.type === 'checkbox') input.checked = value !== 0;
  else if (input.type === 'number') {
    const digits = input.dataset.field === 'Q' ? 3 : input.dataset.field === 'Gain' ? 2 : 1;
    const text = String(Number(value.toFixed(digits)));
    if (input.value !== text) input.value = text;
  } else input.value = String(Math.trunc(value));
}

function renderTable() {
  table.rows.forEach((tr, i) => {
    const band = i + 1;
    tr.classList.toggle('sel', band === page.selected);
    tr.classList.toggle('off', (values.get(bandName(page.eq, band, 'Active')) || 0) === 0);
    for (const input of tr.querySelectorAll('[data-field]')) {
      const v = values.get(bandName(page.eq, band, input.dataset.field));
      if (v !== undefined && v !== null) setField(input, v);
    }
  });
}

function flashLimited(name) {
  for (const input of document.querySelectorAll('[data-name="' + name + '"], #bands [data-field]')) {
    const matches = input.dataset.name === name ||
      (input.closest('#bands') && bandName(page.eq, table.rows.indexOf(input.closest('tr')) + 1, input.dataset.field) === name);
    if (!matches) continue;
    if (document.activeElement === input) { input.blur(); }
    input.classList.remove('limited');
    void input.offsetWidth;
    input.classList.add('limited');
  }
}

// --- Tabs ---------------------------------------------------------------------------------------

function buildTabs() {
  const tabs = document.getElementById('eq-tabs');
  for (const def of meta.equalisers) {
    const b = document.createElement('button');
    b.type = 'button';
    b.role = 'tab';
    b.id = 'tab-' + def.key;
    b.textContent = def.title;
    b.addEventListener('click', () => showEq(def.key));
    b.addEventListener('keydown', (ev) => {
      if (ev.key !== 'ArrowRight' && ev.key !== 'ArrowLeft') return;
      const list = [...tabs.querySelectorAll('button:not([disabled])')];
      const next = list[(list.indexOf(b) + (ev.key === 'ArrowRight' ? 1 : list.length - 1)) % list.length];
      next.focus(); showEq(next.id.slice(4));
    });
    tabs.appendChild(b);
  }
  document.getElementById('eq-enable').addEventListener('change', (ev) =>
    change(eqActiveName(page.eq), ev.target.checked ? 1 : 0));
}

function showEq(key) {
  page.eq = key;
  page.response = null;
  plot.handles.textContent = '';
  renderAll();
  refreshCurves();
}

function renderTabs() {
  for (const def of meta.equalisers) {
    const b = document.getElementById('tab-' + def.key);
    b.setAttribute('aria-selected', String(def.key === page.eq));
    b.tabIndex = def.key === page.eq ? 0 : -1;
    b.disabled = def.key === 'eq1r' && !discrete();
    b.title = b.disabled ? 'EQ1 right acts while EQ1 discrete left/right is on' : '';
  }
  if (page.eq === 'eq1r' && !discrete()) showEq('eq1');
  const enable = document.getElementById('eq-enable');
  enable.checked = (values.get(eqActiveName(page.eq)) || 0) !== 0;
  document.getElementById('eq-enable-label').textContent = eqDef().title + ' enabled';
}

// --- Other sections -----------------------------------------------------------------------------

const controls = [];
function buildSections() {
  const host = document.getElementById('sections');
  for (const group of meta.groups) {
    const entries = [...meta.byName.values()].filter((e) => e.group === group.key);
    if (entries.length === 0) continue;
    const card = document.createElement('div');
    card.className = 'card';
    card.innerHTML = '<h2>' + group.title + '</h2>';
    for (const e of entries) card.appendChild(makeControl(e));
    host.appendChild(card);
  }
}

function makeControl(e) {
  const wrap = document.createElement('div');
  const id = 'p-' + e.id;
  if (e.kind === 'flag') {
    wrap.className = 'control flag';
    wrap.innerHTML = '<label class="switch"><input type="checkbox" role="switch" id="' + id + '" data-name="' + e.name + '"><span class="track"></span>' + e.label + '</label>';
    const input = wrap.querySelector('input');
    input.addEventListener('change', () => change(e.name, input.checked ? 1 : 0));
    controls.push({ e, render: (v) => { input.checked = v !== 0; } });
  } else if (e.kind === 'selector') {
    wrap.className = 'control';
    wrap.innerHTML = '<label for="' + id + '">' + e.label + '</label><select id="' + id + '" data-name="' + e.name + '">' +
      e.choices.map((c) => '<option value="' + c.value + '">' + c.name + '</option>').join('') + '</select>';
    const select = wrap.querySelector('select');
    select.addEventListener('change', () => change(e.name, Number(select.value)));
    controls.push({ e, render: (v) => { select.value = String(Math.trunc(v)); } });
  } else {
    wrap.className = 'control';
    const c = e.control;
    wrap.innerHTML = '<label for="' + id + '">' + e.label + '</label>' +
      '<span class="value"><input type="number" id="' + id + '" data-name="' + e.name + '" step="' + c.step + '"><span class="unit">' + e.unit + '</span></span>' +
      '<span class="range"><span>' + c.min + '</span><input type="range" min="' + c.min + '" max="' + c.max + '" step="' + c.step + '" aria-label="' + e.label + ' (' + (e.unit || 'value') + ')"><span>' + c.max + '</span></span>' +
      (e.note ? '<span class="note">' + e.note + '</span>' : '');
    const number = wrap.querySelector('input[type="number"]');
    const range = wrap.querySelector('input[type="range"]');
    range.addEventListener('input', () => { number.value = range.value; change(e.name, Number(range.value)); });
    number.addEventListener('change', () => {
      const v = Number(number.value);
      if (number.value !== '' && isFinite(v)) change(e.name, v);
    });
    controls.push({ e, render: (v) => {
      if (document.activeElement !== range) range.value = String(v);
      if (document.activeElement !== number) number.value = String(Number(v.toFixed(3)));
    } });
  }
  return wrap;
}

function renderSections() {
  for (const c of controls) {
    const v = values.get(c.e.name);
    if (v !== undefined && v !== null) c.render(v);
  }
}

// --- Status -------------------------------------------------------------------------------------

let lastStatus = { connected: false, module: 0, lastError: '', changesSent: 0 };
let pageError = '';
function showError(message) { pageError = message; renderStatus(); }
function renderStatus() {
  const s = lastStatus;
  document.getElementById('status-dot').classList.toggle('on', !!s.connected);
  document.getElementById('status-connection').textContent = s.connected ? 'Connected' : 'Not connected';
  document.getElementById('status-module').textContent = 'module ' + s.module;
  document.getElementById('status-changes').textContent =
    s.changesSent + ' changes sent (' + page.sentHere + ' from this page)';
  const error = pageError || s.lastError;
  const node = document.getElementById('status-error');
  node.textContent = error ? 'last error: ' + error : 'no error';
  node.title = error;
  node.classList.toggle('bad', !!error);
}

function renderAll() {
  renderTabs();
  renderHandles();
  renderCurves();
  renderTable();
  renderSections();
  renderStatus();
  scheduleCurves();
}

let curvesQueued = false;
function scheduleCurves() {
  if (curvesQueued) return;
  curvesQueued = true;
  requestAnimationFrame(() => { curvesQueued = false; refreshCurves(); });
}

// --- Presets ------------------------------------------------------------------------------------

function looksParametric(text) {
  return /^\s*(Preamp\s*:|Filter\s*\d*\s*:)/mi.test(text);
}

function report(lines) {
  const node = document.getElementById('report');
  node.textContent = '';
  for (const [cls, text] of lines) {
    const div = document.createElement('div');
    div.className = cls;
    div.textContent = text;
    node.appendChild(div);
  }
}

async function loadText(text, source, equaliser) {
  const parametric = looksParametric(text);
  try {
    const body = { format: parametric ? 'parametric' : 'preset', text, source };
    if (parametric) body.equaliser = Number(equaliser || document.getElementById('import-eq').value);
    const answer = await postJson('preset', body);
    const results = answer.results || [];
    const refused = results.filter((r) => !r.taken && r.block).length;
    const limited = results.filter((r) => r.limited).length;
    const lines = [[refused ? 'err' : 'ok', source + ': ' + results.length + ' changes applied' +
      (limited ? ', ' + limited + ' limited by the engine' : '') + (refused ? ', ' + refused + ' not taken' : '')]];
    if (answer.report) for (const m of answer.report) lines.push([/error/.test(m) ? 'err' : /warning/.test(m) ? 'warn' : '', m]);
    if (answer.largestDifference) lines.push(['', 'largest difference from the profile: ' + answer.largestDifference.db.toFixed(3) + ' dB at ' + Math.round(answer.largestDifference.freq) + ' Hz']);
    report(lines);
    if (answer.results) for (const r of answer.results) values.set(r.name, r.applied);
    renderAll();
  } catch (e) {
    report([['err', source + ': ' + e.message]]);
  }
}

function readFile(file) {
  if (file.size > 1024 * 1024) { report([['err', file.name + ': larger than 1 MiB']]); return; }
  const reader = new FileReader();
  reader.onload = () => loadText(String(reader.result), file.name);
  reader.readAsText(file);
}

function buildPresets() {
  const drop = document.getElementById('drop');
  const file = document.getElementById('file');
  drop.addEventListener('click', () => file.click());
  drop.addEventListener('keydown', (ev) => { if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); file.click(); } });
  file.addEventListener('change', () => { if (file.files[0]) readFile(file.files[0]); file.value = ''; });
  let depth = 0;
  window.addEventListener('dragenter', (ev) => { ev.preventDefault(); depth++; document.body.classList.add('dragging'); });
  window.addEventListener('dragleave', () => { if (--depth <= 0) { depth = 0; document.body.classList.remove('dragging'); } });
  window.addEventListener('dragover', (ev) => ev.preventDefault());
  window.addEventListener('drop', (ev) => {
    ev.preventDefault();
    depth = 0;
    document.body.classList.remove('dragging');
    if (ev.dataTransfer.files[0]) readFile(ev.dataTransfer.files[0]);
  });
  document.getElementById('import-go').addEventListener('click', () =>
    loadText(document.getElementById('import-text').value, 'parametric text'));
  document.getElementById('save').addEventListener('click', async () => {
    try {
      const text = await api('preset');
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      a.download = 'tuning.preset';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
      report([['ok', 'saved tuning.preset (' + text.split('\n').length + ' lines)']]);
    } catch (e) {
      report([['err', 'save: ' + e.message]]);
    }
  });
}

// --- Live state ---------------------------------------------------------------------------------

function applyRemote(remote) {
  for (const name in remote) {
    // An edit of this page that the server has not confirmed yet wins over older news.
    if (sender.holds(name)) continue;
    values.set(name, remote[name]);
  }
}

function listen() {
  const events = new EventSource('/api/events?token=' + encodeURIComponent(token));
  events.addEventListener('state', (ev) => {
    const data = JSON.parse(ev.data);
    lastStatus = data.status || lastStatus;
    applyRemote(data.values || {});
    if (data.available === false) {
      document.getElementById('plot-note').hidden = false;
      document.getElementById('plot-note').textContent = 'Not connected to the effect module: waiting for it…';
    } else document.getElementById('plot-note').hidden = true;
    document.body.dataset.revision = data.revision;
    renderAll();
  });
  events.onerror = () => { lastStatus = Object.assign({}, lastStatus, { connected: false }); renderStatus(); };
}

async function start() {
  try {
    const m = await api('metadata');
    for (const p of m.parameters) {
      meta.byName.set(p.name, p);
      if (p.band) meta.bands.set(p.group + ':' + p.band + ':' + p.field, p.name);
      values.set(p.name, p.initial);
    }
    meta.groups = m.groups;
    meta.equalisers = m.equalisers;
  } catch (e) {
    showError(e.message);
    document.getElementById('plot-note').hidden = false;
    document.getElementById('plot-note').textContent = 'The server refused the page: ' + e.message;
    return;
  }
  buildPlot();
  buildTabs();
  buildTable();
  buildSections();
  buildPresets();
  page.selected = 1;
  listen();
  renderAll();
  document.body.dataset.ready = '1';
}

start();
