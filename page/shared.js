// What every page's script uses: elements by id, the report's numbers, and
// the SVG plots' pieces.

const $ = (id) => document.getElementById(id);

// As C's "%.10g", the report's numbers: up to 10 significant digits, no
// trailing zeros. The digits are rounded from the double's exact value, a
// value exactly halfway to the even digit as C rounds it (JavaScript's own
// rounding takes such a value up).
function format(v) {
  if (v === 0) return '0';
  if (Number.isNaN(v)) return 'none';  // a map's pixel without a value, as the report says
  if (!isFinite(v)) return String(v);
  const sign = v < 0 ? '-' : '';
  const x = Math.abs(v);
  let [mantissa, e] = x.toExponential(9).split('e');
  let exponent = Number(e);
  const [eleven, e11] = x.toExponential(10).split('e');
  if (eleven.endsWith('5')) [mantissa, exponent] = halfwayToEven(x, Number(e11)) || [mantissa, exponent];
  const digits = mantissa.replace('.', '');
  if (exponent < -4 || exponent >= 10) {
    const rest = digits.slice(1).replace(/0+$/, '');
    const a = Math.abs(exponent);
    return sign + digits[0] + (rest ? '.' + rest : '') + 'e' + (exponent < 0 ? '-' : '+') + (a < 10 ? '0' : '') + a;
  }
  if (exponent < 0) return sign + '0.' + '0'.repeat(-exponent - 1) + digits.replace(/0+$/, '');
  const fraction = digits.slice(exponent + 1).replace(/0+$/, '');
  return sign + digits.slice(0, exponent + 1) + (fraction ? '.' + fraction : '');
}

// For x > 0 of decimal exponent e that lies exactly halfway between two
// numbers of 10 significant digits: the one whose last digit is even, as
// [mantissa, exponent]; else null. Exact: x is m 2^q, and x 10^(9 - e) is
// halfway when twice it is an odd whole number.
function halfwayToEven(x, e) {
  const bits = new DataView(new ArrayBuffer(8));
  bits.setFloat64(0, x);
  const word = bits.getBigUint64(0);
  const biased = Number(word >> 52n);
  let m = word & 0xfffffffffffffn, q = -1074;
  if (biased) { m |= 1n << 52n; q = biased - 1075; }
  let num = 2n * m, den = 1n;
  if (q >= 0) num <<= BigInt(q); else den <<= BigInt(-q);
  if (e <= 9) num *= 10n ** BigInt(9 - e); else den *= 10n ** BigInt(e - 9);
  if (num % den !== 0n || (num / den) % 2n === 0n) return null;
  let n = num / den / 2n;
  if (n % 2n === 1n) n += 1n;
  let digits = String(n);
  if (digits.length > 10) { digits = digits.slice(0, 10); ++e; }
  return [digits[0] + '.' + digits.slice(1), e];
}

// A new element of `parent`, an SVG element of the page, in its namespace.
function svg(name, attributes, parent) {
  const e = document.createElementNS(parent.namespaceURI, name);
  for (const key in attributes) e.setAttribute(key, attributes[key]);
  parent.append(e);
  return e;
}

// A range of one value made one of some width, as NumPy makes it (half a
// unit each way), or wider where half a unit is below a double's precision.
function widened(low, high) {
  if (low !== high) return [low, high];
  const pad = Math.max(0.5, Math.abs(low) * 2 ** -40);
  return [low - pad, high + pad];
}
