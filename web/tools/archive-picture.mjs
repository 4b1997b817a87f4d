// Takes the README's picture of the archive's front page in the tests' headless Chromium.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   node web/tools/archive-picture.mjs SITE_DIR OUT.png   (run from web/, where puppeteer-core is)
import { startStaticServer, startBrowser } from '../tests/harness.mjs';

const [site, out] = process.argv.slice(2);
const server = await startStaticServer(site);
const chromium = await startBrowser();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1180, height: 760 });
  await page.goto(`${server.url}/`, { waitUntil: 'networkidle0' });
  await page.screenshot({ path: out });
} finally {
  await chromium.close();
  await server.close();
}
