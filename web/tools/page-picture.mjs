// Takes the README's picture of the web page in the tests' headless Chromium.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node web/tools/page-picture.mjs SITE_DIR OUT.png   (run from web/, where puppeteer-core is)
import { startStaticServer, startBrowser } from '../tests/harness.mjs';

const [site, out] = process.argv.slice(2);
const server = await startStaticServer(site);
const chromium = await startBrowser();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1320, height: 900 });
  await page.goto(`${server.url}/issue8/`);
  await page.waitForFunction(() => window.brugnafo && window.brugnafo.titleDrawnAt > 0);
  await page.keyboard.press('Space');
  await page.evaluate(() => window.brugnafo.whenIdle());
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.evaluate(() => window.brugnafo.whenIdle());
  await page.screenshot({ path: out });
} finally {
  await chromium.close();
  await server.close();
}
