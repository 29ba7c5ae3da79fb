// vormelind.js - a host in JavaScript for Node.js (and so for the main
// process of an Electron program) that loads Vormelind.dll through the FFI
// package koffi and prints what its four exports answer. In this folder:
//
//     npm ci
//     node vormelind.js [path\to\Vormelind.dll]
//
// npm ci installs koffi as package-lock.json pins it, checked against the
// lock's hashes, with the prebuilt module for this Node's architecture.
// A process loads the module of its own architecture: a 32-bit (ia32) Node
// takes the win32 kit's Vormelind.dll, an x64 one the win64 kit's and an
// arm64 one the arm64 kit's.
//
// It loads the module by a full path, the one named on its command line or
// else Vormelind.dll beside this file: Windows looks for a bare name in the
// program's folder, the current folder and PATH too, where anyone may have
// put a file of that name. With --add-calls N it calls Add N more times,
// each with other arguments, and checks every sum.
'use strict';

const fs = require('fs');
const path = require('path');
const koffi = require('koffi');

// The kit whose module each architecture of Node loads, and the COFF
// machine of that module's image.
const KITS = {
  ia32: { kit: 'win32', machine: 0x014c },
  x64: { kit: 'win64', machine: 0x8664 },
  arm64: { kit: 'arm64', machine: 0xaa64 },
};
const MACHINES = { 0x014c: 'ia32', 0x8664: 'x64', 0xaa64: 'arm64' };

// The DirectX text always fits in 25 characters with its terminating zero.
const DX_TEXT_MAX = 25;

// The architecture a PE image is built for, or undefined for a file that is
// no PE image (or one of another machine).
function imageMachine(file) {
  const head = Buffer.alloc(4096);
  const fd = fs.openSync(file, 'r');
  let got;
  try {
    got = fs.readSync(fd, head, 0, head.length, 0);
  } finally {
    fs.closeSync(fd);
  }
  if (got < 0x40 || head.toString('latin1', 0, 2) !== 'MZ') return undefined;
  const pe = head.readUInt32LE(0x3c);
  if (pe + 6 > got || head.toString('latin1', pe, pe + 4) !== 'PE\0\0') return undefined;
  return MACHINES[head.readUInt16LE(pe + 4)];
}

// Why a file koffi could not load is no module for this process, in words.
function whyNotLoaded(file, error) {
  const own = KITS[process.arch];
  const machine = imageMachine(file);
  if (machine === undefined) {
    return `cannot load ${file}: it is not a Windows DLL (${error.message})`;
  }
  if (own && machine !== process.arch) {
    return `cannot load ${file}: it is a DLL for ${machine}, and this ${process.arch} ` +
      `Node needs the ${own.kit} kit's Vormelind.dll`;
  }
  return `cannot load ${file}: ${error.message}`;
}

// Loads the module at file and declares its exports; throws an Error that
// says why not in words.
function load(file) {
  if (!fs.existsSync(file)) throw new Error(`there is no module at ${file}`);
  let lib;
  try {
    lib = koffi.load(file);
  } catch (error) {
    throw new Error(whyNotLoaded(file, error));
  }
  // The exports as vormelind.h declares them, every one __cdecl (koffi's
  // default is cdecl too; x86-64 and ARM64 have one convention). C's int,
  // long and unsigned long are 32 bits on Windows, also in 64-bit programs.
  const declarations = {
    Add: 'int32_t __cdecl Add(int32_t nA, int32_t nB)',
    GetDXVer: 'int32_t __cdecl GetDXVer(_Out_ uint32_t *pVersion, _Out_ uint8_t *pszVersion, ' +
      'int32_t cchVersion)',
    GetOSVer: 'uint32_t __cdecl GetOSVer(void)',
    GetSPVer: 'uint16_t __cdecl GetSPVer(void)',
  };
  const m = { lib };
  for (const [name, declaration] of Object.entries(declarations)) {
    try {
      m[name] = lib.func(declaration);
    } catch (error) {
      lib.unload();
      throw new Error(`${file} lacks the export ${name}`);
    }
  }
  return m;
}

// GetDXVer's out-parameter is a one-element array that koffi writes back;
// the text is a Buffer that the module fills, 8-bit characters and a zero.
function getDXVer(m) {
  const packed = [0];
  const text = Buffer.alloc(DX_TEXT_MAX);
  const hr = m.GetDXVer(packed, text, text.length);
  const end = text.indexOf(0);
  return { hr, packed: packed[0], text: text.toString('latin1', 0, end < 0 ? text.length : end) };
}

// Calls Add count times with other arguments each time, sums that wrap
// included; returns the first wrong sum in words, or null.
function checkAdd(m, count) {
  for (let i = 0; i < count; i++) {
    const a = (Math.imul(i, 7919) - (1 << 30)) | 0;
    const b = Math.imul(i, 104729) ^ (i << 20);
    const got = m.Add(a, b);
    const want = (a + b) | 0;
    if (got !== want) return `call ${i + 1}: Add(${a}, ${b}) = ${got}, not ${want}`;
  }
  return null;
}

const hex = (n) => '0x' + (n >>> 0).toString(16).toUpperCase().padStart(8, '0');

function main(argv) {
  let addCalls = 0;
  const rest = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--add-calls' && i + 1 < argv.length) addCalls = Number(argv[++i]);
    else rest.push(argv[i]);
  }
  if (rest.length > 1 || !Number.isInteger(addCalls) || addCalls < 0) {
    console.error('usage: node vormelind.js [--add-calls N] [path\\to\\Vormelind.dll]');
    return 2;
  }
  const file = rest.length ? path.resolve(rest[0]) : path.join(__dirname, 'Vormelind.dll');
  let m;
  try {
    m = load(file);
  } catch (error) {
    console.error(`vormelind-host: ${error.message}`);
    return 1;
  }
  try {
    console.log(`Add(2, 3) = ${m.Add(2, 3)}`);
    console.log(`GetOSVer() = ${hex(m.GetOSVer())}`);
    console.log(`GetSPVer() = ${m.GetSPVer()}`);
    const dx = getDXVer(m);
    if (dx.hr < 0) {
      console.log(`GetDXVer() failed: ${hex(dx.hr)}`);
      return 1;
    }
    console.log(`GetDXVer() = ${dx.text}, packed ${hex(dx.packed)}`);
    if (addCalls > 0) {
      const wrong = checkAdd(m, addCalls);
      if (wrong) {
        console.error(`vormelind-host: ${wrong}`);
        return 1;
      }
      console.log(`Add: ${addCalls} more calls, every sum right`);
    }
    return 0;
  } finally {
    m.lib.unload();
  }
}

process.exitCode = main(process.argv.slice(2));
