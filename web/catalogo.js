// The browser side of catalogo serve: the login form, then one xterm.js terminal fixed at
// 80x25 whose bytes go to the program through a WebSocket and come back from it. Resizing
// the window scales the font, never the terminal. The terminal's text is kept for assistive
// technology (xterm.js's screen-reader mode).
(() => {
  'use strict';
  const COLS = 80;
  const ROWS = 25;
  // The program's 16 colours (the PC's), in the ANSI order the program's escapes use.
  const THEME = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };
  const FONT = '"DejaVu Sans Mono", Consolas, "Courier New", monospace';
  // Keys the browser keeps for itself (switching tabs): Alt with them sends the Ctrl form.
  const STAND_INS = { PageUp: '\x1b[5;5~', PageDown: '\x1b[6;5~' };

  const $ = (id) => document.getElementById(id);
  const form = $('entrada');
  const screen = $('pantalla');
  const encoder = new TextEncoder();
  let term = null;
  let fit = null;
  let socket = null;

  function showForm(message) {
    screen.hidden = true;
    form.hidden = false;
    $('aviso').textContent = message || '';
    $('usuario').focus();
  }

  // The largest font at which 80x25 fits the space: the fit add-on tells how many cells would
  // fit at the present size, and the size is scaled by that.
  function scale() {
    const proposed = fit.proposeDimensions();
    if (!proposed || !proposed.cols || !proposed.rows) return;
    const ratio = Math.min(proposed.cols / COLS, proposed.rows / ROWS);
    const size = Math.max(8, Math.min(40, Math.floor(term.options.fontSize * ratio)));
    if (size !== term.options.fontSize) term.options.fontSize = size;
  }

  // F1-F10 are the program's, not the browser's (help, find, reload, menu).
  function keys(event) {
    if (event.type !== 'keydown') return true;
    if (/^F([1-9]|10)$/.test(event.key)) event.preventDefault();
    if (event.altKey && STAND_INS[event.key]) {
      event.preventDefault();
      send(STAND_INS[event.key]);
      return false;
    }
    return true;
  }

  function send(text) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(text));
  }

  async function makeTerminal() {
    term = new Terminal({
      cols: COLS, rows: ROWS, scrollback: 0, fontFamily: FONT, fontSize: 16, theme: THEME,
      screenReaderMode: true, cursorBlink: false, minimumContrastRatio: 1, macOptionIsMeta: true,
    });
    fit = new FitAddon.FitAddon();
    term.loadAddon(fit);
    term.attachCustomKeyEventHandler(keys);
    term.onData(send);
    term.onBinary((data) => send(data));
    try {
      await document.fonts.load('16px "DejaVu Sans Mono"');
    } catch (e) {
      // The fallback fonts stand in.
    }
    term.open($('terminal'));
    window.addEventListener('resize', scale);
    scale();
  }

  async function openTerminal() {
    form.hidden = true;
    screen.hidden = false;
    $('otra').hidden = true;
    $('estado').textContent = 'Conectando…';
    if (!term) await makeTerminal();
    term.reset();
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    socket = new WebSocket(scheme + location.host + '/terminal');
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => { $('estado').textContent = ''; term.focus(); };
    socket.onmessage = (event) => term.write(new Uint8Array(event.data));
    socket.onclose = () => {
      socket = null;
      $('estado').textContent = 'La sesión del programa terminó.';
      $('otra').hidden = false;
    };
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const body = new URLSearchParams(new FormData(form));
    $('contrasena').value = '';
    $('aviso').textContent = 'Comprobando…';
    let reply;
    try {
      reply = await fetch('/login', { method: 'POST', body, credentials: 'same-origin' });
    } catch (e) {
      return showForm('No hay conexión con el servidor.');
    }
    if (!reply.ok) return showForm((await reply.text()).trim());
    $('aviso').textContent = '';
    openTerminal();
  });

  $('otra').addEventListener('click', () => openTerminal());
  $('salir').addEventListener('click', async () => {
    if (socket) socket.close();
    await fetch('/logout', { method: 'POST', credentials: 'same-origin' }).catch(() => {});
    showForm('Sesión cerrada.');
  });

  fetch('/session', { credentials: 'same-origin' })
    .then((reply) => (reply.ok ? openTerminal() : showForm()))
    .catch(() => showForm('No hay conexión con el servidor.'));
})();
