// Converts the days the calendar test sends with jalaali-js, the independent
// reference our Jalali conversion must agree with.
// stdin: {"gregorian": [[y, m, d], ...], "jalali": [[y, m, d], ...], "years": [y, ...]}
// stdout: {"toJalali": [[y, m, d], ...], "toGregorian": [[y, m, d], ...],
//          "leap": [bool, ...], "esfandLength": [n, ...]}
'use strict';
const jalaali = require('jalaali-js');

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const request = JSON.parse(input);
  const out = {
    toJalali: request.gregorian.map(([y, m, d]) => {
      const j = jalaali.toJalaali(y, m, d);
      return [j.jy, j.jm, j.jd];
    }),
    toGregorian: request.jalali.map(([y, m, d]) => {
      const g = jalaali.toGregorian(y, m, d);
      return [g.gy, g.gm, g.gd];
    }),
    leap: request.years.map((y) => jalaali.isLeapJalaaliYear(y)),
    esfandLength: request.years.map((y) => jalaali.jalaaliMonthLength(y, 12)),
  };
  process.stdout.write(JSON.stringify(out));
});
