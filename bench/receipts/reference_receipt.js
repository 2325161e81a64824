// The reference JavaScript receipt renderer (receiptline, text-mode ESC/POS)
// on the same 41-line Persian order as receipts_bench, for a figure beside
// ours in one run. Usage: node reference_receipt.js <repeat|new|allnew> <iterations>
// Prints the median milliseconds of one render. Needs receiptline on NODE_PATH.
'use strict';
const receiptline = require('receiptline');

const names = ['چلوکباب سلطانی', 'زرشک پلو با مرغ', 'سالاد فصل', 'نوشابه', 'دوغ محلی'];
const syllables = ['با', 'مه', 'نو', 'رس', 'گل', 'تا', 'زی', 'پر', 'سو', 'لا'];

function persianDigits(n) {
    return String(n).replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));
}

function freshWord(serial, i) {
    let s = '';
    for (let k = serial * 41 + i; k > 0; k = Math.floor(k / 10)) s += syllables[k % 10];
    return s;
}

function order(mode, serial) {
    const lines = [];
    lines.push('^^' + (mode === 'allnew' ? freshWord(serial, 99) : 'رستوران نمونه'));
    lines.push('شماره سفارش | ' + persianDigits(mode === 'repeat' ? 1000 : 1000 + serial));
    for (let i = 0; i < 40; ++i) {
        const name = mode === 'allnew' ? freshWord(serial, i) + ' ' + names[i % 5] : names[i % 5];
        const price = 35000 + 5000 * i + (mode === 'repeat' ? 0 : 1000 * serial);
        lines.push('| ' + name + ' | ' + persianDigits(1 + (i % 3)) + ' | ' + persianDigits(price) + ' تومان |');
    }
    lines.push('---');
    return lines.join('\n') + '\n';
}

const mode = process.argv[2] || 'repeat';
const iterations = Number(process.argv[3] || 200);
const printer = { cpl: 48, encoding: 'cp437', command: 'escpos' };
for (let i = 0; i < 20; ++i) receiptline.transform(order(mode, i), printer); // warm-up
const times = [];
for (let i = 0; i < iterations; ++i) {
    const doc = order(mode, 100 + i);
    const t0 = process.hrtime.bigint();
    receiptline.transform(doc, printer);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
console.log(times[Math.floor(times.length / 2)].toFixed(4));
