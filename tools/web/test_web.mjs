// The browser test: headless Chromium loads the test page (build-web/test/) from a local
// server and plays by touch events sent over the DevTools protocol, reading the game's state
// through the test page's debug hook. Screenshots go to BUILD/test-shots/.
//
//   node tools/web/test_web.mjs [BUILD_DIR]      (default build-web)
//   CHROMIUM=/path/to/chromium                   a browser other than the one on PATH
//   DH_WEB_BENCH=1                               also time the horde level at 1280x720
//
// Exit status 0 when every check passed, 1 when one failed, 2 when Chromium or WebGL2 is
// missing (the message says which).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const build = path.resolve(process.argv[2] || 'build-web');
const shots = path.join(build, 'test-shots');
fs.mkdirSync(shots, { recursive: true });

function findChromium() {
  if (process.env.CHROMIUM) return fs.existsSync(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return null;
}

let playwright;
try {
  playwright = require(path.join(here, 'node_modules', 'playwright-core'));
} catch {
  console.error('test-web: the DevTools client is missing: run tools/deps.sh web (npm ci in tools/web)');
  process.exit(2);
}
const executablePath = findChromium();
if (!executablePath) {
  console.error('test-web: Chromium is missing: no chromium on PATH (install it with tools/deps.sh web, or set CHROMIUM)');
  process.exit(2);
}
for (const f of ['test/index.html', 'test/game.js', 'test/game.wasm', 'game.data', 'game.data.js']) {
  if (!fs.existsSync(path.join(build, f))) {
    console.error(`test-web: ${path.join(build, f)} is missing: run make web first`);
    process.exit(2);
  }
}

// The local server, on any free port of 127.0.0.1.
function serve() {
  return new Promise((resolve, reject) => {
    const p = spawn('python3', [path.join(here, 'serve.py'), build, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    p.stdout.on('data', (d) => {
      const m = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(d));
      if (m) resolve({ proc: p, url: m[0] });
    });
    p.on('exit', (code) => reject(new Error('the local server stopped (' + code + ')')));
  });
}

const failures = [];
const results = {};
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures.push(what);
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(fn, what, ms = 15000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await sleep(50);
  }
  throw new Error('timed out waiting for ' + what);
}

// The page's debug hook, and the canvas's pixels per CSS pixel.
const hook = {
  screen: (page) => page.evaluate(() => JSON.parse(Module.ccall('dh_debug_screen', 'string', [], []))),
  field: (page, name) =>
    page.evaluate((n) => JSON.parse(Module.ccall('dh_debug_field', 'string', ['string'], [n])), name),
  log: (page) => page.evaluate(() => JSON.parse(Module.ccall('dh_debug_log', 'string', [], []))),
  times: (page) => page.evaluate(() => JSON.parse(Module.ccall('dh_debug_frame_times', 'string', [], []))),
  load: (page, n) => page.evaluate((i) => Module.ccall('dh_debug_load_scene', 'number', ['number'], [i]), n),
};

async function scale(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    return c.width / c.getBoundingClientRect().width;
  });
}

// A GUI element's centre in CSS pixels.
async function centreOf(page, text) {
  const s = await hook.screen(page);
  const b = s.gui.find((g) => g.text === text);
  if (!b) return null;
  const k = await scale(page);
  return { x: (b.rect[0] + b.rect[2] / 2) / k, y: (b.rect[1] + b.rect[3] / 2) / k };
}

// Touches over the DevTools protocol: each finger has its own id, as on a phone.
class Fingers {
  constructor(cdp) {
    this.cdp = cdp;
    this.down = new Map();
  }
  async send(type) {
    const touchPoints = [...this.down.entries()].map(([id, p]) => ({ x: p.x, y: p.y, id, radiusX: 4, radiusY: 4, force: 1 }));
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  async press(id, p) {
    this.down.set(id, p);
    await this.send('touchStart');
  }
  async move(id, p) {
    this.down.set(id, p);
    await this.send('touchMove');
  }
  async lift(id) {
    const p = this.down.get(id);
    this.down.delete(id);
    // The protocol lifts a finger by leaving it out of the next event: a move listing the
    // fingers still down, or, for the last one, an end with none (an end lifts every finger).
    if (this.down.size) await this.send('touchMove');
    else await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    return p;
  }
  async tap(p) {
    await this.press(99, p);
    await sleep(80);
    await this.lift(99);
  }
}

async function tapButton(page, fingers, text) {
  const p = await waitFor(() => centreOf(page, text), `the button "${text}"`);
  await fingers.tap(p);
}

const launchArgs = [
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  '--disable-quic', '--disable-features=Translate,MediaRouter', '--autoplay-policy=user-gesture-required',
];

async function main() {
  const server = await serve();
  const browser = await playwright.chromium.launch({ executablePath, headless: true, args: launchArgs });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true, deviceScaleFactor: 1 });
    // The privacy page is the settings' example address; this machine has no way out to it.
    await context.route('https://example.com/**', (r) => r.fulfill({ contentType: 'text/html', body: '<h1>Privacy policy</h1>' }));
    const page = await context.newPage();
    const consoleLines = [];
    page.on('console', (m) => consoleLines.push(m.text()));
    page.on('pageerror', (e) => consoleLines.push('pageerror: ' + e.message));

    // WebGL2 first: without it nothing below means anything.
    await page.goto(server.url + 'page.css');
    const gl = await page.evaluate(() => {
      const c = document.createElement('canvas').getContext('webgl2');
      if (!c) return null;
      const ext = c.getExtension('WEBGL_debug_renderer_info');
      return ext ? c.getParameter(ext.UNMASKED_RENDERER_WEBGL) : 'unknown';
    });
    if (!gl) {
      console.error('test-web: this Chromium has no WebGL2 (tried its SwiftShader software renderer): ' + executablePath);
      process.exitCode = 2;
      return;
    }
    console.log('WebGL2 renderer: ' + gl);

    // The title's first frame, timed from the start of the page's navigation.
    const t0 = Date.now();
    await page.goto(server.url + 'test/');
    const first = await waitFor(() => page.evaluate(() => window.dhFirstFrameMs), 'the first frame', 30000);
    results.first_frame_ms = Math.round(first);
    results.first_frame_wall_ms = Date.now() - t0;
    const bytes = await page.evaluate(() =>
      performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
        .reduce((a, e) => a + (e.transferSize || 0), 0));
    results.transferred_bytes = bytes;
    check(first < 3000, `the title's first frame within 3 s of opening the page (${Math.round(first)} ms)`);
    let s = await hook.screen(page);
    check(s.scene === 0 && ['Jugar', 'Privacy Policy', 'Salir'].every((t) => s.gui.some((g) => g.text === t)),
          `the title shows Jugar, Privacy Policy and Salir (scene ${s.scene}, ${s.width}x${s.height})`);
    await sleep(300);
    await page.screenshot({ path: path.join(shots, 'title.png') });

    const cdp = await context.newCDPSession(page);
    const fingers = new Fingers(cdp);

    // "Privacy Policy" opens the page in a new tab; the game's tab stays.
    const popup = context.waitForEvent('page', { timeout: 5000 }).catch(() => null);
    await tapButton(page, fingers, 'Privacy Policy');
    const tab = await popup;
    if (tab) await tab.waitForLoadState().catch(() => {});
    check(tab !== null && tab.url() === 'https://example.com/privacy-policy' && context.pages().includes(page),
          `"Privacy Policy" opens ${tab ? tab.url() : 'no tab'} in a new tab`);
    if (tab) await tab.close();

    // Jugar, then JugarN1: the horde level.
    await tapButton(page, fingers, 'Jugar');
    await waitFor(async () => (await hook.screen(page)).gui.some((g) => g.text === 'JugarN1'), 'the level menu');
    await page.screenshot({ path: path.join(shots, 'levels.png') });
    // Back on a menu follows the menus' rule: it leaves the game (here: the goodbye screen)?
    await tapButton(page, fingers, 'JugarN1');
    s = await waitFor(async () => {
      const x = await hook.screen(page);
      return x.scene_file.endsWith('horde.json') && x.gui.some((g) => g.text === 'Shoot') ? x : null;
    }, 'the horde level', 30000);
    check(true, `"Jugar" then "JugarN1" opens the horde level (${s.scene_file})`);
    await sleep(500);
    await page.screenshot({ path: path.join(shots, 'horde.png') });

    // One thumb on the joystick, the other on Shoot: the bullets go down while the stick is held.
    const k = await scale(page);
    const stick = { x: 200 / k, y: (s.height - 200) / k };
    const shoot = await centreOf(page, 'Shoot');
    const before = Number((await hook.field(page, 'controlador.balas')).value);
    await fingers.press(1, stick);
    await sleep(100);
    await fingers.move(1, { x: stick.x, y: stick.y - 60 / k });
    await sleep(300);
    // The survivor logs the stick's axes every frame: held up, Vertical is above zero.
    const axes = (await hook.log(page)).filter((l) => l.startsWith('Vertical')).pop() || '';
    const vertical = Number((/^Vertical(-?[\d.e-]+)/.exec(axes) || [])[1]);
    check(vertical > 0, `the joystick follows the first finger (${axes || 'no stick line logged'})`);
    const movedBefore = (await hook.screen(page)).frame;
    await fingers.press(2, shoot);
    await sleep(120);
    await fingers.lift(2);
    await sleep(200);
    await fingers.press(2, shoot);
    await sleep(120);
    await fingers.lift(2);
    await sleep(200);
    await page.screenshot({ path: path.join(shots, 'horde_two_fingers.png') });
    // Shoot's finger came and went twice: the stick never let go of the first finger.
    const held = (await hook.log(page)).filter((l) => l.startsWith('Vertical')).slice(-20);
    check(held.every((l) => l.startsWith('Vertical2')), `the stick stays held while another finger taps (${held.at(-1)})`);
    await fingers.move(1, { x: stick.x + 40 / k, y: stick.y - 60 / k });
    await sleep(200);
    await fingers.lift(1);
    const after = Number((await hook.field(page, 'controlador.balas')).value);
    check(after < before, `a second finger on Shoot while the first holds the joystick fires (bullets ${before} -> ${after})`);
    results.frames_during_drag = (await hook.screen(page)).frame - movedBefore;

    // Escape in the level frees the pointer and stays in the level.
    await page.keyboard.press('Escape');
    await sleep(300);
    s = await hook.screen(page);
    check(s.scene_file.endsWith('horde.json'), `Back (Escape) in the horde level keeps the level (${s.scene_file})`);

    if (process.env.DH_WEB_BENCH === '1') await benchHorde(page);

    // A duel: a vertical swipe registers.
    await hook.load(page, 10);
    await waitFor(async () => (await hook.screen(page)).scene === 10, 'the duel', 30000);
    await sleep(1500);
    const logBefore = (await hook.log(page)).length;
    const from = { x: 640, y: 560 };
    await fingers.press(3, from);
    for (let i = 1; i <= 6; ++i) {
      await fingers.move(3, { x: 640, y: 560 - i * 60 });
      await sleep(20);
    }
    await fingers.lift(3);
    const swiped = await waitFor(async () => (await hook.log(page)).slice(logBefore).find((l) => /Up Swipe/.test(l)), 'a swipe', 3000).catch(() => null);
    check(!!swiped, `an upward swipe in the duel registers (${swiped || 'nothing in the log'})`);
    await page.screenshot({ path: path.join(shots, 'duel.png') });

    // Back on a menu screen leaves the game, which a page cannot do: the goodbye screen.
    await hook.load(page, 0);
    await waitFor(async () => (await hook.screen(page)).scene === 0, 'the title again', 30000);
    await sleep(300);
    await page.keyboard.press('Escape');
    const bye = await waitFor(() => page.evaluate(() => !document.getElementById('goodbye').hidden), 'the goodbye screen', 5000).catch(() => false);
    check(bye, 'Back (Escape) on the title leaves the game: "Thanks for playing" shows');
    await page.screenshot({ path: path.join(shots, 'goodbye_back.png') });

    // "Salir" does the same, and the way back starts the game again.
    await page.click('#goodbye-again');
    await waitFor(() => page.evaluate(() => window.dhFirstFrameMs), 'the game after "Play again"', 30000);
    await tapButton(page, fingers, 'Salir');
    const bye2 = await waitFor(() => page.evaluate(() => !document.getElementById('goodbye').hidden && document.getElementById('goodbye').textContent), 'the goodbye screen', 5000).catch(() => '');
    check(/Thanks for playing/.test(bye2) && /Play again/.test(bye2), '"Salir" shows "Thanks for playing" with a way back');
    await page.screenshot({ path: path.join(shots, 'goodbye.png') });

    // The mouse still plays on a desktop browser.
    await page.click('#goodbye-again');
    await waitFor(() => page.evaluate(() => window.dhFirstFrameMs), 'the game again', 30000);
    const jugar = await waitFor(() => centreOf(page, 'Jugar'), 'Jugar');
    await page.mouse.click(jugar.x, jugar.y);
    const byMouse = await waitFor(async () => (await hook.screen(page)).gui.some((g) => g.text === 'JugarN1'), 'the level menu by mouse', 5000).catch(() => false);
    check(byMouse, 'a mouse click on "Jugar" opens the level menu');

    // No scrolling or zooming: the page stays where it is under a drag.
    const scrolled = await page.evaluate(() => [window.scrollX, window.scrollY, window.visualViewport ? window.visualViewport.scale : 1]);
    check(scrolled[0] === 0 && scrolled[1] === 0 && scrolled[2] === 1, `the page neither scrolls nor zooms (${scrolled})`);
    const touchAction = await page.evaluate(() => getComputedStyle(document.getElementById('canvas')).touchAction);
    check(touchAction === 'none', `the canvas takes every touch itself (touch-action: ${touchAction})`);

    await badInput(context, server.url);
    fs.writeFileSync(path.join(shots, 'console.txt'), consoleLines.join('\n') + '\n');
  } finally {
    await browser.close();
    server.proc.kill();
  }
  fs.writeFileSync(path.join(shots, 'results.json'), JSON.stringify(results, null, 2) + '\n');
  console.log('results: ' + JSON.stringify(results));
  if (failures.length) {
    console.error(`test-web: ${failures.length} check(s) failed`);
    process.exitCode = 1;
  } else {
    console.log('test-web: every check passed; screenshots in ' + shots);
  }
}

// Each fault gives a readable message on the page, never a blank canvas.
async function badInput(context, url) {
  const message = async (page) => {
    await waitFor(() => page.evaluate(() => !document.getElementById('message').hidden), 'the message', 20000).catch(() => false);
    return page.evaluate(() => document.getElementById('message').textContent.replace(/\s+/g, ' ').trim());
  };
  const cases = [
    ['missing_data', async (p) => p.route('**/game.data', (r) => r.fulfill({ status: 404, body: 'not here' })), '', /data file is missing/],
    ['corrupt_data', async (p) => p.route('**/game.data', async (r) => {
      const resp = await r.fetch();
      const body = Buffer.from(await resp.body());
      body[body.length >> 1] ^= 0xff;
      await r.fulfill({ response: resp, body });
    }), '', /data file is damaged/],
    ['no_webgl2', async (p) => p.addInitScript(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    }), '', /cannot show the game.*WebGL2/],
    ['bad_setting', async () => {}, '?ads.delay=soon', /settings cannot be used.*ads\.delay/],
    ['bad_address', async () => {}, '?url1=javascript:alert(1)', /settings cannot be used.*url1/],
  ];
  for (const [name, prepare, query, expected] of cases) {
    const page = await context.newPage();
    await prepare(page);
    await page.goto(url + 'test/' + query);
    const text = await message(page);
    check(expected.test(text), `${name}: the page says "${text.slice(0, 140)}"`);
    await page.screenshot({ path: path.join(shots, `bad_${name}.png`) });
    await page.close();
  }
  // A lost WebGL context, while playing.
  const page = await context.newPage();
  await page.goto(url + 'test/');
  await waitFor(() => page.evaluate(() => window.dhFirstFrameMs), 'the first frame', 30000);
  await page.evaluate(() => document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context').loseContext());
  const text = await message(page);
  check(/picture was lost/.test(text), `lost_context: the page says "${text.slice(0, 140)}"`);
  await page.screenshot({ path: path.join(shots, 'bad_lost_context.png') });
  await page.close();
}

// The horde level at 1280x720 in the software renderer: the game's own frame time (inside
// Runtime::frame) and the interval between the browser's frames, over 10 s of play.
async function benchHorde(page) {
  await hook.load(page, 2);
  await waitFor(async () => (await hook.screen(page)).scene === 2, 'the horde level', 30000);
  await sleep(2000);
  const start = (await hook.times(page)).length;
  const intervals = await page.evaluate(() => new Promise((resolve) => {
    const out = [];
    let last = performance.now();
    const end = last + 10000;
    function tick(now) {
      out.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(tick);
      else resolve(out);
    }
    requestAnimationFrame(tick);
  }));
  const frames = (await hook.times(page)).slice(start > 4096 - 700 ? 0 : start);
  const pct = (a, q) => {
    const v = [...a].sort((x, y) => x - y);
    return v[Math.min(v.length - 1, Math.max(0, Math.ceil(q * v.length) - 1))];
  };
  results.horde_frames = frames.length;
  results.horde_frame_median_ms = +pct(frames, 0.5).toFixed(3);
  results.horde_frame_p99_ms = +pct(frames, 0.99).toFixed(3);
  results.horde_frame_max_ms = +Math.max(...frames).toFixed(3);
  results.horde_raf_median_ms = +pct(intervals.slice(1), 0.5).toFixed(3);
  results.horde_raf_p99_ms = +pct(intervals.slice(1), 0.99).toFixed(3);
  results.horde_raf_max_ms = +Math.max(...intervals.slice(1)).toFixed(3);
  results.horde_raf_over_50ms = intervals.slice(1).filter((x) => x > 50).length;
  await page.screenshot({ path: path.join(shots, 'horde_bench.png') });
  console.log('horde bench: ' + JSON.stringify(results));
}

main().catch((e) => {
  console.error('test-web: ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
