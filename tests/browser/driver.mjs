// Debian's Chromium for a test written in Python: one JSON command a line
// on standard input, one JSON answer a line on standard output. The browser
// is the system's (/usr/bin/chromium); playwright-core downloads none.
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const browser = await chromium.launch({
  executablePath: process.env.VYX_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  // As root (the test machines run as root) Chromium needs its sandbox off.
  args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
});
const context = await browser.newContext({ viewport: { width: 900, height: 700 }, deviceScaleFactor: 1 });
const page = await context.newPage();
const consoleLines = [];
page.on("console", (m) => consoleLines.push(m.type() + ": " + m.text()));
page.on("pageerror", (e) => consoleLines.push("pageerror: " + e.message));

const commands = {
  goto: async ({ url }) => {
    const r = await page.goto(url);
    return { status: r ? r.status() : null, url: page.url() };
  },
  text: async ({ selector }) => page.locator(selector).first().innerText(),
  waitText: async ({ selector, text, timeout }) => {
    await page.locator(selector, { hasText: text }).first().waitFor({ timeout: timeout || 15000 });
    return true;
  },
  click: async ({ selector }) => {
    await page.locator(selector).first().click();
    return true;
  },
  press: async ({ key }) => {
    await page.keyboard.press(key);
    return true;
  },
  type: async ({ text }) => {
    await page.keyboard.type(text);
    return true;
  },
  pageShot: async () => (await page.screenshot()).toString("base64"),
  screenshot: async ({ selector }) => (await page.locator(selector).first().screenshot()).toString("base64"),
  evaluate: async ({ script }) => page.evaluate(script),
  cookies: async () => context.cookies(),
  console: async () => consoleLines,
  close: async () => {
    await browser.close();
    return true;
  },
};

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const { command, ...args } = JSON.parse(line);
  let answer;
  try {
    answer = { ok: await commands[command](args) };
  } catch (e) {
    answer = { error: String(e && e.message ? e.message : e) };
  }
  process.stdout.write(JSON.stringify(answer) + "\n");
  if (command === "close") break;
}
await browser.close().catch(() => {});
