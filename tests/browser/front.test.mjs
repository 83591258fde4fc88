// The web front in a real Chromium, on a test dialog with one control of
// every kind: each drawn as its HTML element, input reaching the window
// system through the queue, the painted surface following an
// invalidation, modal windows over an inert owner, the dialog keys, and
// the session guard as a browser meets it.
import { createServer } from 'node:http';
import { join } from 'node:path';
import { artefactDir, cases, control, expect, launchBrowser, startHost, windowFrame } from './lib.mjs';

const hostProgram = process.argv[2];
if (!hostProgram) {
  console.error('usage: node front.test.mjs WEB_TEST_HOST');
  process.exit(2);
}

const TITLE = 'Every Control';
const browser = await launchBrowser();

async function openSession() {
  const host = await startHost(hostProgram, []);
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(host.address);
  await windowFrame(page, TITLE).waitFor();
  return { host, page };
}

async function surfaceBytes(page, title) {
  const src = await page.locator(`img.surface[data-window="${title}"]`).getAttribute('src');
  const response = await page.request.get(new URL(src, page.url()).toString());
  return { src, body: await response.body() };
}

await cases([
  ['every control is the element of its kind, mnemonics underlined', async () => {
    const { host, page } = await openSession();
    const kinds = [
      [1000, 'input[type=radio]'], [1002, 'input[type=checkbox]'], [1043, 'input[type=text]'],
      [1101, 'input[type=range]'], [1110, 'select'], [1111, 'select'], [1300, 'button'],
    ];
    for (const [id, selector] of kinds) {
      const count = await page.locator(`${selector}[data-window="${TITLE}"][data-control-id="${id}"]`).count();
      expect(count === 1, `control ${id} is not drawn as ${selector}`);
    }
    expect(await control(page, TITLE, 1043).getAttribute('inputmode') === 'numeric', 'digits-only edit');
    expect(await page.locator(`fieldset[data-window="${TITLE}"] legend`).first().textContent() === 'Card Orientation', 'group box');
    expect(await control(page, TITLE, 1001).locator('u').textContent() === 'P', 'mnemonic of &Portrait');
    expect(await control(page, TITLE, 1002).locator('u').textContent() === 'v', 'mnemonic of O&vercoat');
    expect(await page.locator(`input[data-window="${TITLE}"][data-control-id="1003"]`).isDisabled(), 'a disabled box is disabled');
    expect(await page.locator(`input[data-window="${TITLE}"][data-control-id="1000"]`).isChecked(), 'the checked radio');
    await page.screenshot({ path: join(artefactDir(), 'every-control.png') });
    await page.keyboard.press('Escape');
    const end = await host.exited;
    expect(end.stdout.includes('result 2'), `Escape is Cancel: ${end.stdout}`);
  }],

  ['what the browser does reaches the window system', async () => {
    const { host, page } = await openSession();
    await control(page, TITLE, 1001).click();
    await page.locator(`input[data-window="${TITLE}"][data-control-id="1001"]:checked`).waitFor();
    expect(!(await page.locator(`input[data-window="${TITLE}"][data-control-id="1000"]`).isChecked()),
      'the auto radio group unchecks its other button');
    await control(page, TITLE, 1002).click();
    const edit = control(page, TITLE, 1043);
    await edit.fill('');
    await edit.pressSequentially('4x2');
    expect(await edit.inputValue() === '42', `letters are not typed into a digits-only edit: ${await edit.inputValue()}`);
    await edit.press('Tab');
    await page.locator(`[data-window="${TITLE}"][data-control-id="1043"][data-text="42"]`).waitFor();
    await page.locator(`[data-window="${TITLE}"][data-control-id="1050"] button`).first().click();
    await page.waitForFunction(() => document.querySelector('[data-control-id="1043"]').value === '43');
    await control(page, TITLE, 1101).fill('80');
    await control(page, TITLE, 1110).selectOption('1');
    await control(page, TITLE, 1111).selectOption('2');
    await page.waitForTimeout(200);
    await control(page, TITLE, 1).click(); // OK
    const end = await host.exited;
    expect(end.code === 0, `OK ends the dialog with 1: ${end.stdout} ${end.stderr}`);
    expect(end.stdout.includes('state landscape=0 portrait=1 overcoat=1 left=43 updown=43 slider=80 list=1 combo=2'),
      `final state: ${end.stdout}`);
  }],

  ['the painted surface follows the invalidation', async () => {
    const { host, page } = await openSession();
    const before = await surfaceBytes(page, TITLE);
    await control(page, TITLE, 1101).fill('100');
    await page.waitForFunction(
      (old) => document.querySelector('img.surface').getAttribute('src') !== old, before.src);
    const after = await surfaceBytes(page, TITLE);
    expect(!before.body.equals(after.body), 'the swatch was painted again in its new colour');
    await page.keyboard.press('Escape');
    await host.exited;
  }],

  ['a modal window makes its owner inert, and Enter and Escape are the dialog keys', async () => {
    const { host, page } = await openSession();
    await control(page, TITLE, 1300).click();
    await windowFrame(page, 'Nested').waitFor();
    await page.waitForFunction((title) =>
      document.querySelector(`section.window[data-window="${title}"]`).inert, TITLE);
    const sections = await page.locator('section.window').evaluateAll((all) => all.map((s) => s.dataset.window));
    expect(sections.at(-1) === 'Nested', `the modal window is on top: ${sections}`);
    await control(page, 'Nested', 2000).click();
    await page.locator('input[data-window="Nested"][data-control-id="2000"]:checked').waitFor();
    await page.keyboard.press('Enter');
    await windowFrame(page, 'Nested').waitFor({ state: 'detached' });
    await page.waitForFunction((title) =>
      !document.querySelector(`section.window[data-window="${title}"]`).inert, TITLE);
    await page.keyboard.press('Escape');
    const end = await host.exited;
    expect(end.stdout.includes('nested 1'), `Enter pressed the nested OK: ${end.stdout}`);
    expect(end.stdout.includes('result 2'), `Escape cancelled the owner: ${end.stdout}`);
  }],

  ['the session guard: a second browser, another site, no token', async () => {
    const { host, page } = await openSession();
    const second = await browser.newContext();
    const other = await second.newPage();
    const response = await other.goto(host.address);
    expect(response.status() === 409, `a second browser is told it is in use: ${response.status()}`);
    expect((await other.textContent('body')).includes('Another browser'), 'the in-use page says why');
    const bare = await other.goto(host.address.replace(/\?token=.*/, ''));
    expect(bare.status() === 409 || bare.status() === 403, `no token, no session: ${bare.status()}`);

    // A page of another origin posts into the front with the user's browser.
    const frontOrigin = new URL(host.address).origin;
    const hwnd = Number(await windowFrame(page, TITLE).getAttribute('data-hwnd'));
    const evil = createServer((req, res) => {
      res.setHeader('Content-Type', 'text/html');
      res.end(`<script>
        fetch('${frontOrigin}/api/input', {method: 'POST', credentials: 'include', mode: 'no-cors',
          headers: {'Content-Type': 'text/plain'},
          body: JSON.stringify({action: 'click', window: ${hwnd}, control: 1002})})
          .then(() => document.title = 'sent', () => document.title = 'refused');
      </script>`);
    });
    await new Promise((done) => evil.listen(0, '127.0.0.1', done));
    const evilPage = await page.context().newPage();
    await evilPage.goto(`http://127.0.0.1:${evil.address().port}/`);
    await evilPage.waitForFunction(() => document.title !== '');
    evil.close();
    await page.waitForTimeout(300);
    expect(!(await page.locator(`input[data-window="${TITLE}"][data-control-id="1002"]`).isChecked()),
      'the other site changed nothing');
    await second.close();
    await page.keyboard.press('Escape');
    await host.exited;
  }],
]);

await browser.close();
