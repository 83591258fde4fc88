// Shared harness of the browser tests: starts a host command of the zephra
// tool with its web front, opens the printed address in Debian's Chromium
// through playwright-core, and finds controls the way users' automation
// would, by the data-window and data-control-id / data-item-id attributes.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

// Users' browsers live in many places: a setting first, then PATH.
export function findChromium() {
  if (process.env.ZEPHRA_CHROMIUM) return process.env.ZEPHRA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no Chromium found on PATH (set ZEPHRA_CHROMIUM)');
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

export function tempRoot(name) {
  return mkdtempSync(join(tmpdir(), `zephra-browser-${name}-`));
}

export function artefactDir() {
  const dir = process.env.ZEPHRA_ARTEFACTS || join(tmpdir(), 'zephra-browser-artefacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// Runs a command to its end and returns its exit code and output.
export function run(command, args, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: { ...process.env, ...env } });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}

// Starts a host with --web and waits for the address it prints.
export function startHost(command, args, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: { ...process.env, ...env } });
    let stdout = '';
    let stderr = '';
    const exited = new Promise((done) => child.on('close', (code) => done({ code, stdout, stderr })));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`no address from ${args.join(' ')}: ${stdout} ${stderr}`));
    }, 20000);
    child.stdout.on('data', (d) => {
      stdout += d;
      const match = stdout.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (match) {
        clearTimeout(timer);
        resolve({ child, address: match[0], exited });
      }
    });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (code) => {
      clearTimeout(timer);
      reject(new Error(`${args.join(' ')} ended with ${code} before serving: ${stdout} ${stderr}`));
    });
  });
}

export function control(page, windowTitle, id) {
  return page.locator(`[data-window="${windowTitle}"][data-control-id="${id}"]`).first();
}

export function windowFrame(page, windowTitle) {
  return page.locator(`section.window[data-window="${windowTitle}"]`);
}

// A tiny runner: named cases, each on its own, the first failure reported
// with its case name, the process exit code the verdict.
export async function cases(list) {
  let failed = 0;
  for (const [name, body] of list) {
    const started = Date.now();
    try {
      await body();
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed++;
      console.log(`FAIL ${name}: ${error && error.stack ? error.stack : error}`);
    }
  }
  process.exitCode = failed ? 1 : 0;
}

export function expect(condition, message) {
  if (!condition) throw new Error(message);
}
