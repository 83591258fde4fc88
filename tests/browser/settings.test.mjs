// The driver's own sheets and dialogs in a real Chromium through
// `zephra ... --web`: a whole preferences session giving the same device
// mode bytes as the same session scripted, the device sheet's Apply
// reaching the printer's store, and the colour preview following a
// slider. Each window is kept as a screenshot.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  artefactDir, cases, control, expect, launchBrowser, run, startHost, tempRoot, windowFrame,
} from './lib.mjs';

const zephra = process.argv[2];
if (!zephra) {
  console.error('usage: node settings.test.mjs ZEPHRA');
  process.exit(2);
}

const browser = await launchBrowser();
const shots = artefactDir();

async function open(root, args) {
  const host = await startHost(zephra, ['--root', root, ...args]);
  const context = await browser.newContext({ viewport: { width: 1000, height: 900 } });
  const page = await context.newPage();
  await page.goto(host.address);
  await page.locator('section.window').first().waitFor();
  return { host, page };
}

// The title of the window on top, once there are `count` windows.
async function topTitle(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('section.window').length === n, count);
  return page.locator('section.window').last().getAttribute('data-window');
}

async function shot(page, name) {
  await page.waitForTimeout(150);
  await page.screenshot({ path: join(shots, `${name}.png`) });
}

await cases([
  ['a preferences session in the browser gives the scripted session\'s bytes', async () => {
    const root = tempRoot('prefs');
    const webOut = join(root, 'web.devmode');
    const { host, page } = await open(root, ['preferences', '--web', '--out', webOut]);
    const sheet = await topTitle(page, 1);
    await shot(page, 'document-settings');
    await control(page, sheet, 1001).click(); // Portrait
    await page.locator(`input[data-window="${sheet}"][data-control-id="1001"]:checked`).waitFor();
    await control(page, sheet, 1181).click(); // YMC
    await page.locator(`input[data-window="${sheet}"][data-control-id="1181"]:checked`).waitFor();
    await control(page, sheet, 1024).click(); // Advanced Options...
    const advanced = await topTitle(page, 2);
    expect(await windowFrame(page, sheet).evaluate((s) => s.inert), 'the page waits for the window over it');
    await shot(page, 'advanced-options');
    await page.locator(`input[type=range][data-window="${advanced}"][data-item-id="5"]`).fill('70');
    await page.waitForFunction((t) => [...document.querySelectorAll(`[data-window="${t}"][data-item-id="5"]`)]
      .some((e) => e.textContent === '70'), advanced);
    await page.locator(`button[data-window="${advanced}"][data-item-id="4"]`).click(); // Overcoat...
    await windowFrame(page, 'Overcoat').waitFor();
    await control(page, 'Overcoat', 1198).click(); // User-Defined
    await page.locator('button[data-window="Overcoat"][data-control-id="1200"]:enabled').waitFor();
    await shot(page, 'overcoat');
    await control(page, 'Overcoat', 1200).click(); // Define...
    await windowFrame(page, 'Custom Overcoat Area').waitFor();
    const left = control(page, 'Custom Overcoat Area', 1043);
    await left.fill('120');
    await left.press('Tab');
    await page.locator('[data-window="Custom Overcoat Area"][data-control-id="1043"][data-text="120"]').waitFor();
    await page.locator('[data-window="Custom Overcoat Area"][data-control-id="1050"] button').first().click();
    await page.locator('[data-window="Custom Overcoat Area"][data-control-id="1043"][data-text="121"]').waitFor();
    await shot(page, 'custom-overcoat-area');
    await control(page, 'Custom Overcoat Area', 1).click();
    await windowFrame(page, 'Custom Overcoat Area').waitFor({ state: 'detached' });
    await control(page, 'Overcoat', 1).click();
    await windowFrame(page, 'Overcoat').waitFor({ state: 'detached' });
    await control(page, advanced, 1).click(); // OK of the Advanced Options window
    await page.waitForFunction(() => document.querySelectorAll('section.window').length === 1);
    await control(page, sheet, 1).click(); // OK of the sheet
    const web = await host.exited;
    expect(web.code === 0, `the browser session ended with OK: ${web.stdout} ${web.stderr}`);

    const script = join(root, 'same.txt');
    writeFileSync(script, [
      'click 1001', 'click 1181', 'click 1024', 'choose 5 70', 'push 4', 'click 1198',
      'click 1200', 'type 1043 120', 'spin 1050 121', 'click 1', 'click 1', 'ok', 'ok', '',
    ].join('\n'));
    const scriptedOut = join(root, 'script.devmode');
    const scripted = await run(zephra, ['--root', root, 'preferences', '--script', script, '--out', scriptedOut]);
    expect(scripted.code === 0, `the scripted session: ${scripted.stdout} ${scripted.stderr}`);
    const a = readFileSync(webOut);
    const b = readFileSync(scriptedOut);
    expect(a.length === 676, `a whole device mode: ${a.length} bytes`);
    expect(a.equals(b), 'the browser and the script give the same device mode');
    const fresh = await run(zephra, ['--root', root, 'settings', '--out', join(root, 'fresh.devmode')]);
    expect(fresh.code === 0, `settings: ${fresh.stderr}`);
    expect(!readFileSync(join(root, 'fresh.devmode')).equals(a), 'the session changed the settings');
  }],

  ['the device sheet applied with OK reaches the printer\'s store, Cancel does not', async () => {
    const root = tempRoot('props');
    const feed = async (choice, button) => {
      const { host, page } = await open(root, ['properties', '--web']);
      const sheet = await topTitle(page, 1);
      if (button === 1) await shot(page, 'printer-properties');
      const radio = page.locator(`label[data-window="${sheet}"][data-item-id="7"]`, { hasText: choice });
      await radio.click();
      await radio.locator('input:checked').waitFor();
      // The sheet has no Apply button of its own: OK applies it.
      await control(page, sheet, button).click();
      return host.exited;
    };
    const ok = await feed('Hand Feed', 1);
    expect(ok.code === 0, `OK: ${ok.stdout} ${ok.stderr}`);
    const stored = await run(zephra, ['--root', root, 'settings', '--show']);
    expect(/FeedFlags = 1\b/.test(stored.stdout), `the printer's settings hold Hand Feed:\n${stored.stdout}`);
    const cancelled = await feed('Hopper', 2);
    expect(cancelled.code !== 0, 'Cancel ends the sheet without storing');
    const after = await run(zephra, ['--root', root, 'settings', '--show']);
    expect(/FeedFlags = 1\b/.test(after.stdout), 'Cancel left the stored settings alone');
  }],

  ['the colour preview follows a slider', async () => {
    const root = tempRoot('colour');
    const { host, page } = await open(root, ['dialog', 'colour-correction', '--web']);
    const title = await topTitle(page, 1);
    const surface = page.locator(`img.surface[data-window="${title}"]`);
    const before = await surface.getAttribute('src');
    const beforeBytes = await (await page.request.get(new URL(before, page.url()).toString())).body();
    await control(page, title, 1101).fill('90'); // intensity of red
    await page.waitForFunction(({ t, old }) =>
      document.querySelector(`img.surface[data-window="${t}"]`).getAttribute('src') !== old, { t: title, old: before });
    const after = await surface.getAttribute('src');
    const afterBytes = await (await page.request.get(new URL(after, page.url()).toString())).body();
    expect(!beforeBytes.equals(afterBytes), 'the preview was drawn again with more red');
    await shot(page, 'colour-correction');
    await control(page, title, 2).click();
    await host.exited;
  }],
]);

await browser.close();
