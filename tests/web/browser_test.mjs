// End to end in a real browser: `catalogo serve` on a copy of the demo catalogue and headless
// Chromium (Debian's) driven by playwright-core. Two test accounts of their own, in a group of
// their own that owns the office folder (umask 002 through their comment field), log in
// through the real PAM stack; the page's screen is read from xterm.js's screen-reader text.
// One tab browses, moves, searches with F2 and opens and leaves the edit; a second user's tab
// meets the account the first holds, and closing the first tab frees it. Needs root (the
// accounts, and the programs run as their users): exits 77 (skipped) otherwise.
// Usage: node browser_test.mjs CATALOGO_BINARY SCREENSHOT.png NODE_MODULES
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const SKIP = 77;
const [binary, screenshot, modules] = process.argv.slice(2);
const { chromium } = await import(pathToFileURL(path.resolve(modules, 'playwright-core', 'index.mjs')).href);
const CHROMIUM = '/usr/bin/chromium';
if (process.getuid() !== 0) {
  console.log('skipped: the test accounts and the switch to them need root');
  process.exit(SKIP);
}
if (!fs.existsSync(CHROMIUM)) {
  console.log(`skipped: no ${CHROMIUM}`);
  process.exit(SKIP);
}

// Every wait is on a condition, bounded; generous for a loaded machine.
const WAIT = 30000;
const suffix = randomBytes(4).toString('hex');
const group = `catg${suffix}`;
const users = [`cata${suffix}`, `catb${suffix}`].map((name) => ({ name, password: randomBytes(12).toString('base64') }));
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'catalogo-browser-'));
const office = path.join(folder, 'oficina');
const database = path.join(office, 'catalogo.db');
const cleanups = [];
let failed = false;

function run(command, args, input) {
  return execFileSync(command, args, { input, stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'] });
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// The accounts, their group and the office folder, as the README's shared office has them.
function makeOffice() {
  fs.chmodSync(folder, 0o711);
  run('groupadd', [group]);
  cleanups.push(() => run('groupdel', [group]));
  for (const user of users) {
    const home = path.join(folder, user.name);
    run('useradd', ['-M', '-d', home, '-s', '/usr/sbin/nologin', '-c', 'Prueba,,,,umask=002', '-G', group, user.name]);
    cleanups.push(() => run('userdel', [user.name]));
    // The password on standard input: never on a command line.
    run('chpasswd', [], `${user.name}:${user.password}\n`);
    fs.mkdirSync(home, { mode: 0o700 });
    run('chown', [`${user.name}:${user.name}`, home]);
  }
  fs.mkdirSync(office);
  run('chgrp', [group, office]);
  fs.chmodSync(office, 0o2770);
  run(binary, ['--database', database, 'init', '--demo']);
  for (const file of fs.readdirSync(office)) {
    run('chgrp', [group, path.join(office, file)]);
    fs.chmodSync(path.join(office, file), 0o660);
  }
}

// The server on a port of the system's choosing; its log kept for the checks.
async function startServer() {
  const server = spawn(binary, ['serve', '--listen', '127.0.0.1:0', '--database', database], {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // Stopped before the accounts go: it hangs its programs up and waits for them.
  cleanups.push(
    () =>
      new Promise((resolve) => {
        if (server.exitCode !== null) return resolve();
        const timer = setTimeout(() => server.kill('SIGKILL'), WAIT);
        server.on('exit', () => (clearTimeout(timer), resolve()));
        server.kill('SIGTERM');
      }),
  );
  const log = { text: '', waiters: [] };
  server.stderr.on('data', (chunk) => {
    log.text += chunk;
    log.waiters = log.waiters.filter((waiter) => !waiter());
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the server did not start: ${out} ${log.text}`)), WAIT);
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${log.text}`)));
  });
  // Until a log line holds every part.
  log.waitFor = (parts) =>
    new Promise((resolve, reject) => {
      const holds = () => log.text.split('\n').some((line) => parts.every((part) => line.includes(part)));
      const timer = setTimeout(() => reject(new Error(`no log line with ${parts.join(', ')}:\n${log.text}`)), WAIT);
      const waiter = () => holds() && (clearTimeout(timer), resolve(), true);
      if (!waiter()) log.waiters.push(waiter);
    });
  return { server, url, log };
}

const TREE = '.xterm-accessibility-tree';
const screenText = (page) => page.evaluate((tree) => document.querySelector(tree)?.innerText ?? '', TREE);

async function waitForScreen(page, text) {
  try {
    await page.waitForFunction(
      ([tree, wanted]) => (document.querySelector(tree)?.innerText ?? '').includes(wanted),
      [TREE, text],
      { timeout: WAIT, polling: 50 },
    );
  } catch (error) {
    throw new Error(`the screen never showed "${text}":\n${await screenText(page)}`);
  }
}

async function logIn(context, url, user) {
  const page = await context.newPage();
  await page.goto(url);
  await page.fill('#usuario', user.name);
  await page.fill('#contrasena', user.password);
  await page.click('button[type=submit]');
  await waitForScreen(page, 'Conectado con ADS remoto');
  await page.keyboard.press('x');
  await waitForScreen(page, '1101-0000-0000-0000│Caja');
  return page;
}

// F2 and the sixteen digits of an account: the highlight on it.
async function find(page, digits) {
  await page.keyboard.press('F2');
  await waitForScreen(page, 'Buscar Cuenta : 0000-0000-0000-0000');
  await page.keyboard.type(digits);
}

async function main() {
  makeOffice();
  const { url, log } = await startServer();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
  cleanups.push(() => browser.close());
  // One context per user: their cookies apart, as two desks.
  const desk = [await browser.newContext({ viewport: { width: 1000, height: 700 } }),
    await browser.newContext({ viewport: { width: 1000, height: 700 } })];

  // A wrong password first: refused, and said so in Spanish.
  const wrong = await desk[0].newPage();
  await wrong.goto(url);
  await wrong.fill('#usuario', users[0].name);
  await wrong.fill('#contrasena', 'no-es-esta');
  await wrong.click('button[type=submit]');
  await wrong.waitForFunction(() => document.getElementById('aviso').textContent.includes('incorrectos'), null, {
    timeout: WAIT,
  });
  await wrong.close();

  const ana = await logIn(desk[0], url, users[0]);
  // The program runs as the user who logged in, with the office group.
  await log.waitFor([`open user=${users[0].name}`]);
  const pid = log.text.match(new RegExp(`open user=${users[0].name} from=127\\.0\\.0\\.1 pid=(\\d+)`))[1];
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const uid = run('id', ['-u', users[0].name]).toString().trim();
  const gid = run('getent', ['group', group]).toString().split(':')[2];
  check(new RegExp(`^Uid:\\s+${uid}\\s+${uid}\\s+${uid}\\s+${uid}$`, 'm').test(status), `not run as the user:\n${status}`);
  check(new RegExp(`^Groups:.*\\b${gid}\\b`, 'm').test(status), `without the office group ${gid}:\n${status}`);

  // Down, then F2 with a number, Enter into the edit, Esc out of it.
  await ana.keyboard.press('ArrowDown');
  await find(ana, '1102000000000000');
  await waitForScreen(ana, '1102-0000-0000-0000│Bancos');
  await ana.keyboard.press('Enter');
  await waitForScreen(ana, 'Descripción :');
  await ana.screenshot({ path: screenshot });
  await ana.keyboard.press('Escape');
  await ana.waitForFunction((tree) => !document.querySelector(tree).innerText.includes('Descripción :'), TREE, {
    timeout: WAIT,
  });
  // Into the edit again: this tab holds Bancos while the other user comes.
  await ana.keyboard.press('Enter');
  await waitForScreen(ana, 'Descripción :');

  const luis = await logIn(desk[1], url, users[1]);
  await find(luis, '1102000000000000');
  await waitForScreen(luis, '1102-0000-0000-0000│Bancos');
  await luis.keyboard.press('Enter');
  await waitForScreen(luis, 'Cuenta en uso por otro usuario');
  await luis.keyboard.press('Enter');

  // The holder's tab closed: its program hung up, the account free for the other.
  await ana.close();
  await log.waitFor([`end user=${users[0].name}`, 'signal=1']);
  await luis.waitForFunction((tree) => !document.querySelector(tree).innerText.includes('Cuenta en uso'), TREE, {
    timeout: WAIT,
  });
  await luis.keyboard.press('Enter');
  await waitForScreen(luis, 'Descripción :');
  await luis.keyboard.press('Escape');

  for (const user of users) check(log.text.includes(`login user=${user.name} from=127.0.0.1`), `no login of ${user.name}`);
  check(log.text.includes(`refused user=${users[0].name} from=127.0.0.1 reason=wrong-password`), 'no refusal logged');
  for (const user of users) check(!log.text.includes(user.password), 'a password in the log');
  check(!log.text.includes('Bancos'), 'screen content in the log');
  console.log(`ok: ${url}, screenshot ${screenshot}`);
}

try {
  await main();
} catch (error) {
  failed = true;
  console.error(error.stack || error);
} finally {
  for (const cleanup of cleanups.reverse()) {
    try {
      await cleanup();
    } catch (error) {
      console.error(`cleanup: ${error.message}`);
    }
  }
  fs.rmSync(folder, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
