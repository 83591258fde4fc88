// The page of the browser front. It knows control kinds, never a dialog:
// every window the window system has is drawn from its tree, and every
// user action is posted back as an input for the window thread's queue.
'use strict';

const desktop = document.getElementById('desktop');
const statusLine = document.getElementById('status');
let lastState = null;
let helpShown = null;
let fetching = false;
let again = false;

function say(text) {
  statusLine.textContent = text;
}

// "&Overcoat" shows "O" underlined; "&&" is a literal ampersand.
function mnemonic(text) {
  const fragment = document.createDocumentFragment();
  let plain = '';
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '&' && i + 1 < text.length) {
      i++;
      if (text[i] === '&') {
        plain += '&';
        continue;
      }
      fragment.append(plain);
      plain = '';
      const u = document.createElement('u');
      u.textContent = text[i];
      fragment.append(u);
      continue;
    }
    plain += text[i];
  }
  fragment.append(plain);
  return fragment;
}

function plainText(text) {
  return text.replace(/&(.)/g, '$1');
}

async function post(input) {
  try {
    const response = await fetch('/api/input', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(input),
      credentials: 'same-origin',
    });
    if (!response.ok) {
      const body = await response.json().catch(() => ({}));
      say(body.message || `refused (${response.status})`);
    } else {
      say('');
    }
  } catch (error) {
    say('The settings are no longer reachable.');
  }
}

function place(element, c) {
  element.style.left = `${c.x}px`;
  element.style.top = `${c.y}px`;
  element.style.width = `${c.width}px`;
  element.style.height = `${c.height}px`;
}

function mark(element, windowTitle, c) {
  element.dataset.window = windowTitle;
  if (c.id !== undefined && c.id !== null) element.dataset.controlId = String(c.id);
  if (c.item !== undefined) element.dataset.itemId = String(c.item);
  element.hidden = !c.visible;
  if (!c.enabled) element.classList.add('disabled');
  if (c.focus) element.classList.add('focus');
}

function numberEdit(input) {
  input.inputMode = 'numeric';
  input.addEventListener('beforeinput', (event) => {
    if (event.data && /[^0-9]/.test(event.data)) event.preventDefault();
  });
}

function makeControl(win, c) {
  const send = (action, extra = {}) => post({ action, window: win.hwnd, control: c.id, ...extra });
  let element;
  switch (c.kind) {
    case 'push':
    case 'defpush': {
      element = document.createElement('button');
      element.type = 'button';
      element.append(mnemonic(c.text || ''));
      if (c.kind === 'defpush') element.classList.add('default');
      element.addEventListener('click', () => send('click'));
      break;
    }
    case 'checkbox':
    case 'radio': {
      element = document.createElement('label');
      const box = document.createElement('input');
      box.type = c.kind;
      box.checked = c.checked === 1;
      box.indeterminate = c.checked === 2;
      box.disabled = !c.enabled;
      box.dataset.window = win.title;
      box.dataset.controlId = String(c.id);
      if (c.item !== undefined) box.dataset.itemId = String(c.item);
      box.addEventListener('click', (event) => {
        event.preventDefault();
        send('click');
      });
      const caption = document.createElement('span');
      caption.append(mnemonic(c.text || ''));
      element.append(box, caption);
      break;
    }
    case 'groupbox': {
      element = document.createElement('fieldset');
      const legend = document.createElement('legend');
      legend.append(mnemonic(c.text || ''));
      element.append(legend);
      break;
    }
    case 'frame':
    case 'icon':
    case 'custom': {
      if (c.painted) {
        element = document.createElement('img');
        element.alt = plainText(c.text || '');
        element.src = `/api/surface/${c.hwnd}.png?v=${c.painted}`;
      } else {
        element = document.createElement('div');
        if (c.kind === 'frame') element.classList.add('frame');
      }
      element.addEventListener('dblclick', (event) => {
        post({ action: 'dblclick', window: win.hwnd, x: c.x + event.offsetX, y: c.y + event.offsetY });
      });
      break;
    }
    case 'edit': {
      element = document.createElement('input');
      element.type = 'text';
      element.value = c.text || '';
      // What the window system holds, whatever is being typed.
      element.dataset.text = c.text || '';
      element.disabled = !c.enabled;
      if (c.number) numberEdit(element);
      element.addEventListener('change', () => send('type', { value: element.value }));
      break;
    }
    case 'updown': {
      element = document.createElement('div');
      element.classList.add('updown');
      const up = document.createElement('button');
      up.type = 'button';
      up.textContent = '\u25b2';
      up.setAttribute('aria-label', 'up');
      const down = document.createElement('button');
      down.type = 'button';
      down.textContent = '\u25bc';
      down.setAttribute('aria-label', 'down');
      // The arrows are clicked, not computed here: the control steps from
      // its buddy's text, as it would under a user's mouse.
      up.addEventListener('click', () => send('spin', { value: 'up' }));
      down.addEventListener('click', () => send('spin', { value: 'down' }));
      up.disabled = down.disabled = !c.enabled;
      element.append(up, down);
      break;
    }
    case 'trackbar': {
      element = document.createElement('input');
      element.type = 'range';
      element.min = String(c.min);
      element.max = String(c.max);
      element.value = String(c.value);
      element.disabled = !c.enabled;
      element.addEventListener('change', () => send('slide', { value: Number(element.value) }));
      break;
    }
    case 'list':
    case 'combo': {
      element = document.createElement('select');
      if (c.kind === 'list') element.size = Math.max(2, (c.items || []).length);
      (c.items || []).forEach((text, index) => {
        const option = document.createElement('option');
        option.value = String(index);
        option.textContent = text;
        option.selected = index === c.selected;
        element.append(option);
      });
      element.disabled = !c.enabled;
      element.addEventListener('change', () => send('select', { value: Number(element.value) }));
      break;
    }
    case 'tabs': {
      element = document.createElement('div');
      element.classList.add('tabs');
      element.setAttribute('role', 'tablist');
      (c.items || []).forEach((text, index) => {
        const tab = document.createElement('button');
        tab.type = 'button';
        tab.setAttribute('role', 'tab');
        tab.setAttribute('aria-selected', String(index === c.selected));
        tab.append(mnemonic(text));
        tab.addEventListener('click', () => send('tab', { value: index }));
        element.append(tab);
      });
      break;
    }
    case 'tree': {
      element = document.createElement('div');
      element.classList.add('tree');
      element.setAttribute('role', 'tree');
      element.append(makeTreeItems(win, c, c.tree || []));
      break;
    }
    default: {
      element = document.createElement('div');
      element.classList.add('text');
      element.append(mnemonic(c.text || ''));
      if (c.painted) {
        const img = document.createElement('img');
        img.src = `/api/surface/${c.hwnd}.png?v=${c.painted}`;
        img.alt = '';
        element.append(img);
      }
      break;
    }
  }
  element.classList.add('ctl');
  if (c.value !== undefined) element.dataset.value = String(c.value);
  place(element, c);
  mark(element, win.title, c);
  if (element.tagName !== 'LABEL' && 'disabled' in element && !c.enabled) element.disabled = true;
  return element;
}

// The option tree: each item is a row with its own control, and every row
// carries the item id so that the window system can tell which one.
function makeTreeItems(win, tree, items) {
  const list = document.createElement('ul');
  for (const item of items) {
    if (item.hidden) continue;
    const li = document.createElement('li');
    li.setAttribute('role', 'treeitem');
    li.dataset.window = win.title;
    li.dataset.itemId = String(item.item);
    if (item.changed) li.classList.add('changed');
    if (!item.enabled) li.classList.add('disabled');
    const row = document.createElement('div');
    row.classList.add('row');
    if (item.selected) row.classList.add('selected');
    const name = document.createElement('span');
    name.classList.add('name');
    name.textContent = item.text;
    row.append(name);
    const send = (action, extra = {}) =>
      post({ action, window: win.hwnd, control: tree.id, item: item.item, ...extra });
    row.addEventListener('click', (event) => {
      if (event.target === row || event.target === name) send('focus-item');
    });
    const control = makeTreeControl(item, send);
    if (control) {
      control.dataset.window = win.title;
      control.dataset.itemId = String(item.item);
      if (!item.enabled) control.disabled = true;
      row.append(control);
    }
    li.append(row);
    if (item.children && item.children.length) li.append(makeTreeItems(win, tree, item.children));
    list.append(li);
  }
  return list;
}

function makeTreeControl(item, send) {
  switch (item.kind) {
    case 'list':
    case 'yesno': {
      const select = document.createElement('select');
      (item.options || []).forEach((text, index) => {
        const option = document.createElement('option');
        option.value = String(index);
        option.textContent = text;
        option.selected = index === item.value;
        select.append(option);
      });
      select.addEventListener('change', () => send('choose', { value: Number(select.value) }));
      return select;
    }
    case 'trackbar': {
      const range = document.createElement('input');
      range.type = 'range';
      range.min = String(item.min);
      range.max = String(item.max);
      range.value = String(item.value);
      const shown = document.createElement('output');
      shown.textContent = String(item.value);
      range.addEventListener('change', () => send('choose', { value: Number(range.value) }));
      const wrap = document.createElement('span');
      wrap.append(range, shown);
      wrap.disabled = false;
      return wrap;
    }
    case 'push':
    case 'extpush': {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = item.kind === 'extpush' ? item.text : 'Properties...';
      button.addEventListener('click', () => send(item.kind));
      return button;
    }
    default:
      return null;
  }
}

// Windows keep their places relative to each other; the page starts at
// the top-left one instead of the middle of an imagined screen.
let origin = null;

function makeWindow(win, topmost) {
  const frame = document.createElement('section');
  frame.classList.add('window');
  frame.dataset.window = win.title;
  frame.dataset.hwnd = String(win.hwnd);
  frame.setAttribute('role', 'dialog');
  frame.setAttribute('aria-label', win.title);
  frame.style.left = `${win.x - origin.x}px`;
  frame.style.top = `${win.y - origin.y}px`;
  frame.style.width = `${win.width}px`;
  frame.hidden = !win.visible;
  // A window whose owner runs a modal window is disabled by the window
  // system: the page makes it inert too, so nothing reaches it.
  if (!win.enabled) frame.inert = true;
  if (topmost) frame.classList.add('active');

  const bar = document.createElement('header');
  bar.classList.add('titlebar');
  const title = document.createElement('span');
  title.classList.add('title');
  title.textContent = win.title;
  const close = document.createElement('button');
  close.type = 'button';
  close.classList.add('close');
  close.textContent = '\u2715';
  close.setAttribute('aria-label', 'Close');
  close.addEventListener('click', () => post({ action: 'close', window: win.hwnd }));
  bar.append(title, close);

  const client = document.createElement('div');
  client.classList.add('client');
  client.style.width = `${win.client.width}px`;
  client.style.height = `${win.client.height}px`;
  if (win.painted) {
    const surface = document.createElement('img');
    surface.classList.add('surface');
    surface.alt = '';
    surface.dataset.window = win.title;
    surface.dataset.surface = 'window';
    surface.src = `/api/surface/${win.hwnd}.png?v=${win.painted}`;
    client.append(surface);
  }
  const add = (parent, controls) => {
    for (const c of controls || []) {
      parent.append(makeControl(win, c));
      if (c.children && c.children.length) add(parent, c.children);
    }
  };
  add(client, win.children);
  client.addEventListener('dblclick', (event) => {
    if (event.target !== client) return;
    post({ action: 'dblclick', window: win.hwnd, x: event.offsetX, y: event.offsetY });
  });
  frame.append(bar, client);
  return frame;
}

// The edit a user is typing into keeps its text across a redraw.
function editing() {
  const active = document.activeElement;
  if (!active || active.tagName !== 'INPUT' || active.type !== 'text') return null;
  return { window: active.dataset.window, id: active.dataset.controlId, value: active.value,
           start: active.selectionStart, end: active.selectionEnd };
}

// A dialog's help command: our help page in a new tab (and a link, where
// the browser holds pop-ups back).
function showHelp(state) {
  if (helpShown === null) helpShown = state.help || 0;
  if ((state.help || 0) <= helpShown) return;
  helpShown = state.help;
  window.open('/help/', '_blank', 'noopener');
  statusLine.replaceChildren('Help: ');
  const link = document.createElement('a');
  link.href = '/help/';
  link.target = '_blank';
  link.textContent = 'the settings explained';
  statusLine.append(link);
}

function render(state) {
  lastState = state;
  showHelp(state);
  const typing = editing();
  const windows = state.windows || [];
  if (state.face) document.documentElement.style.setProperty('--face', state.face);
  if (windows.length) {
    origin = {
      x: Math.min(...windows.map((w) => w.x)) - 16,
      y: Math.min(...windows.map((w) => w.y)) - 16,
    };
  }
  const frames = windows.map((win, index) => makeWindow(win, index === windows.length - 1));
  desktop.replaceChildren(...frames);
  if (state.finished) say('The settings are closed. You can close this page.');
  let focused = null;
  if (typing) {
    focused = desktop.querySelector(
      `input[data-window="${CSS.escape(typing.window)}"][data-control-id="${typing.id}"]`);
    if (focused) {
      focused.value = typing.value;
      focused.setSelectionRange(typing.start, typing.end);
    }
  }
  if (!focused) focused = desktop.querySelector('.ctl.focus');
  if (focused) {
    const target = focused.tagName === 'LABEL' ? focused.querySelector('input') : focused;
    target.focus({ preventScroll: true });
  }
}

async function refresh() {
  if (fetching) {
    again = true;
    return;
  }
  fetching = true;
  try {
    do {
      again = false;
      const response = await fetch('/api/state', { credentials: 'same-origin' });
      if (!response.ok) {
        say(`The window list is not available (${response.status}).`);
        return;
      }
      render(await response.json());
    } while (again);
  } catch (error) {
    say('The settings are no longer reachable.');
  } finally {
    fetching = false;
  }
}

function activeWindow() {
  const windows = (lastState && lastState.windows) || [];
  for (let i = windows.length - 1; i >= 0; i--) {
    if (windows[i].visible && windows[i].enabled) return windows[i];
  }
  return null;
}

// Tab, Enter and Escape are the dialog manager's keys: the window system
// moves the focus and presses the default or Cancel button itself.
document.addEventListener('keydown', (event) => {
  const win = activeWindow();
  if (!win) return;
  let key = null;
  if (event.key === 'Tab') key = event.shiftKey ? 'shift-tab' : 'tab';
  else if (event.key === 'Enter') key = 'enter';
  else if (event.key === 'Escape') key = 'escape';
  if (!key) return;
  const target = event.target;
  if (target && target.tagName === 'INPUT' && target.type === 'text' && key !== 'escape') {
    // Leaving an edit hands its text over first, as the control would.
    target.dispatchEvent(new Event('change'));
  }
  if (target && target.tagName === 'BUTTON' && key === 'enter') return;
  event.preventDefault();
  post({ action: 'key', window: win.hwnd, value: key });
});

const events = new EventSource('/api/events');
events.addEventListener('change', refresh);
events.addEventListener('finished', () => {
  events.close();
  refresh();
  say('The settings are closed. You can close this page.');
});
events.onerror = () => {
  if (events.readyState === EventSource.CLOSED) say('The settings are closed.');
};
refresh();
