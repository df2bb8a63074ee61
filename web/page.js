'use strict';
// The page around the game: checks that the browser can show it (WebGL2), loads and checks the
// data file, starts the WebAssembly, and shows a readable message for whatever goes wrong
// instead of a blank canvas. The game calls back into dhPage (web/page_main.cpp).

const dhPage = (() => {
  const el = (id) => document.getElementById(id);
  const base = window.dhDataBase || '';
  let stopped = false;

  function hide(id) { el(id).hidden = true; }

  function fail(title, detail) {
    stopped = true;
    hide('loading');
    el('message-title').textContent = title;
    el('message-detail').textContent = detail;
    el('message').hidden = false;
    document.title = 'Duel & Horde: ' + title;
  }

  // "Salir": a page cannot close its tab. The way back starts the game afresh, as opening the
  // app again would.
  function goodbye() {
    stopped = true;
    el('goodbye').hidden = false;
  }

  function started() { hide('loading'); }

  // The first frame of the title is on the canvas: the page's loading time ends here.
  function firstFrame() {
    window.dhFirstFrameMs = performance.now();
    document.documentElement.dataset.firstFrame = String(Math.round(window.dhFirstFrameMs));
  }

  // Settings from the address (?ads.delay=0.5&url1=https://...): the game checks them with the
  // same table as the desktop's settings file.
  function settingPairs() { return Array.from(new URLSearchParams(location.search)); }

  async function fetchBytes(url) {
    const r = await fetch(url, { cache: 'no-cache' });
    if (!r.ok) throw new Error(url + ': HTTP ' + r.status + ' ' + r.statusText);
    return r.arrayBuffer();
  }

  function hex(buffer) {
    return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error(src + ' could not be loaded'));
      document.body.appendChild(s);
    });
  }

  function webgl2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }

  // Browsers keep sound off until the first gesture; the first tap, click or key turns it on.
  function resumeSound() {
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
  }

  // Landscape on phones: the first touch takes the whole screen and turns the game sideways,
  // where the browser lets a page do so (most only in full screen; Safari on iPhones not at
  // all, and there the page asks the player to turn the phone). A browser driven by a test
  // keeps its window as it is.
  let turned = false;
  async function landscape() {
    if (turned || navigator.webdriver || !matchMedia('(pointer: coarse)').matches) return;
    turned = true;
    try {
      if (!document.fullscreenElement && document.documentElement.requestFullscreen)
        await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
      if (screen.orientation && screen.orientation.lock) await screen.orientation.lock('landscape');
    } catch (e) {
      console.log('landscape: ' + e.message);
    }
  }

  async function boot() {
    el('message-reload').addEventListener('click', () => location.reload());
    el('goodbye-again').addEventListener('click', () => location.reload());
    for (const type of ['pointerdown', 'touchend', 'keydown']) window.addEventListener(type, resumeSound, true);
    window.addEventListener('touchend', landscape, true);
    // No scrolling, pinching, double-tap zoom or long-press menus over the game.
    const stop = (e) => { if (e.target === el('canvas')) e.preventDefault(); };
    for (const type of ['touchstart', 'touchmove', 'gesturestart', 'contextmenu', 'dblclick'])
      document.addEventListener(type, stop, { passive: false });

    if (!webgl2()) {
      fail('This browser cannot show the game',
           'The game draws with WebGL2, which this browser has turned off or does not have. ' +
           'Try a current Chrome, Firefox, Edge or Safari, with hardware acceleration on.');
      return;
    }
    let manifest, data;
    try {
      manifest = JSON.parse(new TextDecoder().decode(await fetchBytes(base + 'game.data.json')));
      data = await fetchBytes(base + 'game.data');
    } catch (e) {
      fail("The game's data file is missing", 'game.data (the scenes and pictures) could not be loaded: ' +
           e.message + '. Rebuild with make web, or reload the page.');
      return;
    }
    let damage = data.byteLength !== manifest.size ? data.byteLength + ' bytes, expected ' + manifest.size : '';
    // The hash needs a secure page (https or this machine); elsewhere the size has to do.
    if (!damage && window.crypto && crypto.subtle && hex(await crypto.subtle.digest('SHA-256', data)) !== manifest.sha256)
      damage = 'its SHA-256 differs';
    if (damage) {
      fail("The game's data file is damaged", 'game.data is not the file this page was built with (' + damage +
           '). Rebuild with make web, or reload the page.');
      return;
    }
    const canvas = el('canvas');
    canvas.addEventListener('webglcontextlost', (e) => {
      e.preventDefault();
      if (window.Module && Module.pauseMainLoop) Module.pauseMainLoop();
      fail('The picture was lost', 'The browser took the graphics back from the game (WebGL context lost), ' +
           'as it can when a device is low on memory or its driver restarts. Reload to play on.');
    }, false);
    window.Module = {
      canvas,
      getPreloadedPackage: () => data,
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
      onAbort: (what) => { if (!stopped) fail('The game stopped', String(what)); },
    };
    window.addEventListener('error', (e) => {
      if (!stopped) fail('The game stopped', String(e.message || e.error));
    });
    try {
      await loadScript(base + 'game.data.js');
      await loadScript('game.js');
    } catch (e) {
      fail("The game's files are missing", e.message + '. Rebuild with make web, or reload the page.');
    }
  }

  window.addEventListener('DOMContentLoaded', boot);
  return { fail, goodbye, started, firstFrame, settingPairs };
})();
