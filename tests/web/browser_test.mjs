// End to end in a real browser: `catalogo serve` on a copy of the demo catalogue and headless
// Chromium (Debian's) driven by playwright-core; two test accounts log in through the real PAM
// stack (office.mjs). One tab browses, moves, searches with F2 and opens and leaves the edit;
// a second user's tab meets the account the first holds, and closing the first tab frees it;
// then the same page over TLS, its cookie Secure.
// Needs root (the accounts, and the programs run as their users): exits 77 (skipped) otherwise.
// Usage: node browser_test.mjs CATALOGO_BINARY SCREENSHOT.png NODE_MODULES
import fs from 'node:fs';

const [binary, screenshot, modules] = process.argv.slice(2);
const office = await import('./office.mjs');
const { WAIT, users, group, check, run, waitForScreen, logIn, TREE } = office;
const why = office.unable();
if (why) {
  console.log(`skipped: ${why}`);
  process.exit(office.SKIP);
}

// F2 and the sixteen digits of an account: the highlight on it.
async function find(page, digits) {
  await page.keyboard.press('F2');
  await waitForScreen(page, 'Buscar Cuenta : 0000-0000-0000-0000');
  await page.keyboard.type(digits);
}

async function main() {
  office.makeOffice(binary);
  const { url, log } = await office.startServer(binary);
  const browser = await office.launchBrowser(modules);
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

  // The same over TLS: the page, the login and the terminal's WebSocket (wss).
  const secure = await office.startServer(binary, office.certificate());
  check(secure.url.startsWith('https://'), `not TLS: ${secure.url}`);
  const trusting = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 1000, height: 700 } });
  const overTls = await logIn(trusting, secure.url, users[1]);
  const cookies = await trusting.cookies();
  check(cookies.some((c) => c.name === 'catalogo_sesion' && c.secure && c.httpOnly && c.sameSite === 'Strict'),
    `the session cookie over TLS: ${JSON.stringify(cookies)}`);
  await overTls.close();

  for (const user of users) check(log.text.includes(`login user=${user.name} from=127.0.0.1`), `no login of ${user.name}`);
  check(log.text.includes(`refused user=${users[0].name} from=127.0.0.1 reason=wrong-password`), 'no refusal logged');
  for (const user of users) check(!log.text.includes(user.password), 'a password in the log');
  check(!log.text.includes('Bancos'), 'screen content in the log');
  console.log(`ok: ${url}, screenshot ${screenshot}`);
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
