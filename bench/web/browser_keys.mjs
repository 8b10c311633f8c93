// The web front's benchmark, run by hand as root (it makes two test accounts, as the browser
// test does): key to screen through headless Chromium and `catalogo serve` against the same
// key in a pseudo-terminal (pty_keys.py), on loopback, in one run; and the memory one open
// session costs (its program, and what the server grows by), with four tabs of one user.
// Usage: node bench/web/browser_keys.mjs build/catalogo web/node_modules [COUNT]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [binary, modules, countText] = process.argv.slice(2);
const count = Number(countText || 60);
const office = await import(path.join(here, '..', '..', 'tests', 'web', 'office.mjs'));
const why = office.unable();
if (why) {
  console.log(`cannot run: ${why}`);
  process.exit(1);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const rss = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m)[1]);

// The first account row of the browse as drawn (the screen-reader text follows it later).
const firstRow = (page) =>
  page.evaluate(() => document.querySelector('.xterm-rows').children[7].textContent);

async function main() {
  office.makeOffice(path.resolve(binary));
  const { url, log, server } = await office.startServer(path.resolve(binary));
  const browser = await office.launchBrowser(modules);
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  // Each key's bytes sent, and the first of the screen's that come back, timed in the page.
  await context.addInitScript(() => {
    const send = WebSocket.prototype.send;
    window.keyTimes = [];
    WebSocket.prototype.send = function timed(data) {
      const sent = performance.now();
      const socket = this;
      const answered = () => {
        window.keyTimes.push(performance.now() - sent);
        socket.removeEventListener('message', answered);
      };
      socket.addEventListener('message', answered);
      return send.call(this, data);
    };
  });
  const serverBefore = rss(server.pid);
  const page = await office.logIn(context, url, office.users[0]);
  await page.evaluate(() => { window.keyTimes = []; });

  const browserTimes = [];
  for (let i = 0; i < count; ++i) {
    const before = await firstRow(page);
    const start = performance.now();
    await page.keyboard.press(i % 2 === 0 ? 'PageDown' : 'PageUp');
    await page.waitForFunction(
      (old) => document.querySelector('.xterm-rows').children[7].textContent !== old,
      before,
      { polling: 5, timeout: office.WAIT },
    );
    browserTimes.push(performance.now() - start);
  }
  const socketTimes = await page.evaluate(() => window.keyTimes);
  const ptyTimes = execFileSync('python3', [path.join(here, 'pty_keys.py'), path.resolve(binary), office.database, String(count)])
    .toString()
    .trim()
    .split('\n')
    .map(Number);

  // Four tabs of one user (the limit): each one program.
  const pages = [page];
  for (let i = 1; i < 4; ++i) pages.push(await office.openTab(context, url));
  const pids = [...log.text.matchAll(/open user=\S+ from=\S+ pid=(\d+)/g)].map((m) => Number(m[1]));
  const programs = pids.map(rss);
  const serverAfter = rss(server.pid);

  const b = median(browserTimes);
  const p = median(ptyTimes);
  console.log(`key to screen, PgDn/PgUp, median of ${count}:`);
  console.log(`  through the browser: ${b.toFixed(2)} ms   in a pty: ${p.toFixed(2)} ms   ratio ${(b / p).toFixed(1)}`);
  console.log(`  of which key sent to first byte back in the page: ${median(socketTimes).toFixed(2)} ms`);
  console.log(`memory per open session (${pids.length} tabs):`);
  console.log(`  its program: ${(median(programs) / 1024).toFixed(1)} MiB RSS (median)`);
  console.log(`  the server's growth: ${((serverAfter - serverBefore) / pids.length / 1024).toFixed(2)} MiB per tab ` +
    `(${(serverBefore / 1024).toFixed(1)} -> ${(serverAfter / 1024).toFixed(1)} MiB)`);
}

let failed = false;
try {
  await main();
} catch (error) {
  failed = true;
  console.error(error.stack || error);
} finally {
  await office.cleanUp();
}
process.exit(failed ? 1 : 0);
