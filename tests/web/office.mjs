// What the browser test and the browser benchmark share: two test accounts in a group of
// their own that owns an office folder with a copy of the demo catalogue (umask 002 through
// their comment field, as the README's shared office), `catalogo serve` on a port of the
// system's choosing with its log kept, headless Chromium, and a tab logged in on the browse.
// The screen is read from xterm.js's screen-reader text. Everything made is undone by
// cleanUp(), the accounts last. Needs root.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const SKIP = 77;
export const CHROMIUM = '/usr/bin/chromium';
// Every wait is on a condition, bounded; generous for a loaded machine.
export const WAIT = 30000;
const suffix = randomBytes(4).toString('hex');
export const group = `catg${suffix}`;
export const users = [`cata${suffix}`, `catb${suffix}`].map((name) => ({
  name,
  password: randomBytes(12).toString('base64'),
}));
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'catalogo-browser-'));
const office = path.join(folder, 'oficina');
export const database = path.join(office, 'catalogo.db');
const cleanups = [];

export function run(command, args, input) {
  return execFileSync(command, args, { input, stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'] });
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

// The accounts, their group and the office folder, as the README's shared office has them.
export function makeOffice(binary) {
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
export async function startServer(binary, options = []) {
  const server = spawn(binary, ['serve', '--listen', '127.0.0.1:0', '--database', database, ...options], {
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
      const found = out.match(/(https?:\/\/127\.0\.0\.1:\d+\/)/);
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

export const TREE = '.xterm-accessibility-tree';
export const screenText = (page) => page.evaluate((tree) => document.querySelector(tree)?.innerText ?? '', TREE);

export async function waitForScreen(page, text) {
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

// A new tab logged in as `user`, on the browse's first screen.
export async function logIn(context, url, user) {
  const page = await context.newPage();
  await page.goto(url);
  await page.fill('#usuario', user.name);
  await page.fill('#contrasena', user.password);
  await page.click('button[type=submit]');
  return browse(page);
}

// Another tab of a context already logged in: the page opens the terminal by itself.
export async function openTab(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  return browse(page);
}

// Past the connection message, on the browse's first screen.
async function browse(page) {
  await waitForScreen(page, 'Conectado con ADS remoto');
  await page.keyboard.press('x');
  await waitForScreen(page, '1101-0000-0000-0000│Caja');
  return page;
}

// A self-signed certificate for 127.0.0.1 in the test's folder: [--cert, FILE, --key, FILE].
export function certificate() {
  const cert = path.join(folder, 'cert.pem');
  const key = path.join(folder, 'key.pem');
  run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-keyout', key, '-out', cert]);
  return ['--cert', cert, '--key', key];
}

// Headless Chromium, closed by cleanUp(); `modules` is the folder that holds playwright-core.
export async function launchBrowser(modules) {
  const { chromium } = await import(pathToFileURL(path.resolve(modules, 'playwright-core', 'index.mjs')).href);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
  cleanups.push(() => browser.close());
  return browser;
}

// Undoes everything, last made first; the folder goes at the end.
export async function cleanUp() {
  for (const cleanup of cleanups.reverse()) {
    try {
      await cleanup();
    } catch (error) {
      console.error(`cleanup: ${error.message}`);
    }
  }
  fs.rmSync(folder, { recursive: true, force: true });
}

// Why this machine cannot run the browser tests, or nothing.
export function unable() {
  if (process.getuid() !== 0) return 'the test accounts and the switch to them need root';
  if (!fs.existsSync(CHROMIUM)) return `no ${CHROMIUM}`;
  return null;
}
