// Computes ML-KEM-1024 answers with an independent implementation, to check
// the native one against.
//
//   node reference.mjs                      the fixed cases, as the vectors file
//   node reference.mjs SEED M INDEX ...     the given cases (hex seed d||z, hex
//                                           m, byte index of the ciphertext to
//                                           flip for the rejection case)
//
// Prints JSON: {"cases": [{seed, m, tamperIndex, publicKey, secretKey,
// cipherText, sharedSecret, rejectedSharedSecret}, ...]}.
import { createHash } from 'node:crypto';
import { ml_kem1024 } from '@noble/post-quantum/ml-kem.js';

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const unhex = (text) => new Uint8Array(Buffer.from(text, 'hex'));

function answer(seedHex, mHex, tamperIndex) {
  const { publicKey, secretKey } = ml_kem1024.keygen(unhex(seedHex));
  const { cipherText, sharedSecret } = ml_kem1024.encapsulate(publicKey, unhex(mHex));
  const tampered = Uint8Array.from(cipherText);
  tampered[tamperIndex] ^= 0x01;
  return {
    seed: seedHex,
    m: mHex,
    tamperIndex,
    publicKey: hex(publicKey),
    secretKey: hex(secretKey),
    cipherText: hex(cipherText),
    sharedSecret: hex(sharedSecret),
    rejectedSharedSecret: hex(ml_kem1024.decapsulate(tampered, secretKey)),
  };
}

// Fixed cases: seeds and messages are hashes of short labels, plus the
// all-zero and all-0xff extremes; the flipped byte lands in u, at the u/v
// border and in v.
function fixedCases() {
  const digest = (alg, label) => createHash(alg).update(label).digest('hex');
  return [
    ['00'.repeat(64), '00'.repeat(32), 0],
    ['ff'.repeat(64), 'ff'.repeat(32), 1567],
    [digest('sha512', 'seed 1'), digest('sha256', 'message 1'), 1407],
    [digest('sha512', 'seed 2'), digest('sha256', 'message 2'), 1408],
  ];
}

const args = process.argv.slice(2);
let cases;
if (args.length === 0) {
  cases = fixedCases();
} else {
  if (args.length % 3 !== 0) {
    process.stderr.write('usage: node reference.mjs [SEED M INDEX]...\n');
    process.exit(2);
  }
  cases = [];
  for (let i = 0; i < args.length; i += 3) cases.push([args[i], args[i + 1], Number(args[i + 2])]);
}
const out = { cases: cases.map(([s, m, t]) => answer(s, m, t)) };
process.stdout.write(JSON.stringify(out, null, 1) + '\n');
