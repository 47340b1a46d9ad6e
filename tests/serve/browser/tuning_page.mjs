// Drives the tuning page in the system's headless Chromium and prints one JSON document of what
// it saw on standard output. Run by serve_browser_test (browser_test.cpp), which checks the
// simulator's words against the values reported here.
//
//   node tuning_page.mjs URL SCREENSHOT_DIR HALVOFX ADSPSIM DEVICE_ROOT PRESET_FILE
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [url, shots, halvofx, adspsim, deviceRoot, presetFile] = process.argv.slice(2);
const token = new URL(url).searchParams.get('token');
const report = { steps: [] };
const step = (name) => { report.steps.push(name); process.stderr.write('step: ' + name + '\n'); };

async function api(path) {
  const res = await fetch(new URL('/api/' + path, url), { headers: { 'X-Halvo-Token': token } });
  if (!res.ok) throw new Error(path + ': HTTP ' + res.status);
  return res.json();
}

// The values the server holds once the page has sent everything it had (no change for 300 ms).
async function settledValues() {
  let last = '';
  for (let i = 0; i < 100; i++) {
    const state = await api('state');
    const text = JSON.stringify(state.values);
    if (text === last) return state.values;
    last = text;
    await new Promise((r) => setTimeout(r, 300));
  }
  throw new Error('the state did not settle');
}

async function fieldValue(page, band, field) {
  return page.$eval('#bands tbody tr:nth-child(' + band + ') [data-field="' + field + '"]', (e) => e.value);
}

async function waitForField(page, band, field, expected, limitMs) {
  const start = Date.now();
  await page.waitForFunction(
    (b, f, v) => Number(document.querySelector('#bands tbody tr:nth-child(' + b + ') [data-field="' + f + '"]').value) === v,
    { timeout: limitMs, polling: 20 }, band, field, expected);
  return Date.now() - start;
}

const userData = mkdtempSync(join(tmpdir(), 'halvo-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--user-data-dir=' + userData];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args, headless: true, userDataDir: userData });
try {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="1"]', { timeout: 10000 });
  step('opened');

  // EQ1 on, band 1 on: its handle appears on the plot.
  await page.click('label[for="eq-enable"], .eq-head label.switch');
  await page.click('#bands tbody tr:nth-child(1) label.switch');
  await page.waitForSelector('#plot .handle[data-band="1"]', { timeout: 5000 });
  await page.waitForFunction(() => document.querySelectorAll('#plot path.total').length === 1, { timeout: 5000 });
  step('band 1 active');

  // Drag the handle to the right and up, in many small moves as a hand does.
  const handle = await page.$('#plot .handle[data-band="1"] circle');
  const box = await handle.boundingBox();
  const x0 = box.x + box.width / 2, y0 = box.y + box.height / 2;
  const layoutBefore = await page.$eval('#bands', (t) => t.getBoundingClientRect().top);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let i = 1; i <= 40; i++) {
    await page.mouse.move(x0 + i * 5, y0 - i * 2.5);
  }
  await page.mouse.up();
  const layoutAfter = await page.$eval('#bands', (t) => t.getBoundingClientRect().top);
  report.layoutShift = layoutAfter - layoutBefore;
  step('dragged');

  // Type a Q into the band's field.
  const q = await page.$('#bands tbody tr:nth-child(1) [data-field="Q"]');
  await q.click({ clickCount: 3 });
  await q.type('2.5');
  await page.keyboard.press('Enter');
  step('typed Q');

  const afterDrag = await settledValues();
  report.afterDrag = {
    values: Object.fromEntries(Object.entries(afterDrag).filter(([k]) => /^RNDR_(IPEQ_ACTIVE|BAND1_)/.test(k))),
    module: JSON.parse(execFileSync(adspsim, ['--root', deviceRoot, '--dump'], { encoding: 'utf8' })),
    shown: { freq: await fieldValue(page, 1, 'Frequency'), gain: await fieldValue(page, 1, 'Gain'), q: await fieldValue(page, 1, 'Q') },
  };
  await page.screenshot({ path: join(shots, 'tuning-page-1280x800.png') });
  step('checked after drag');

  // A change from a terminal reaches the page.
  execFileSync(halvofx, ['set', 'RNDR_BAND1_GAIN', '-6.5'], { stdio: ['ignore', 'ignore', 'inherit'] });
  report.terminalMs = await waitForField(page, 1, 'Gain', -6.5, 2000);
  step('terminal change shown');

  // A value past the engine's limit shows the limited value at once.
  const gain = await page.$('#bands tbody tr:nth-child(1) [data-field="Gain"]');
  await gain.click({ clickCount: 3 });
  await gain.type('40');
  await page.keyboard.press('Enter');
  report.limitedMs = await waitForField(page, 1, 'Gain', 18, 2000);
  step('limited value shown');

  // Load a preset file through the file picker.
  const input = await page.$('#file');
  await input.uploadFile(presetFile);
  await page.waitForFunction(() => /changes applied/.test(document.getElementById('report').textContent), { timeout: 5000 });
  report.presetReport = await page.$eval('#report', (e) => e.textContent);
  await waitForField(page, 2, 'Frequency', 3000, 2000);
  report.presetShown = { freq: await fieldValue(page, 2, 'Frequency'), gain: await fieldValue(page, 2, 'Gain') };
  step('preset loaded');

  await page.setViewport({ width: 1920, height: 1080 });
  await new Promise((r) => setTimeout(r, 300));
  await page.screenshot({ path: join(shots, 'tuning-page-1920x1080.png') });
  report.final = await settledValues();
  report.problems = problems;
  step('done');
} finally {
  await browser.close();
  rmSync(userData, { recursive: true, force: true });
}
process.stdout.write(JSON.stringify(report) + '\n');
