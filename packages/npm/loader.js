// loader.js - finds, loads and declares this package's Vormelind.dll for the
// running Node. index.js calls open() with the process's own platform and
// architecture and koffi; the tests call it with fakes, on any machine.
'use strict';

const fs = require('fs');
const path = require('path');

// What GetDXVer writes: the text always fits in 25 characters with its zero.
const DX_TEXT_MAX = 25;

// The exports as vormelind.h declares them, all cdecl. C's int, long and
// unsigned long are 32 bits on Windows, in 64-bit processes too.
const DECLARATIONS = {
  Add: 'int32_t __cdecl Add(int32_t nA, int32_t nB)',
  GetDXVer: 'int32_t __cdecl GetDXVer(_Out_ uint32_t *pVersion, _Out_ uint8_t *pszVersion, ' +
    'int32_t cchVersion)',
  GetOSVer: 'uint32_t __cdecl GetOSVer(void)',
  GetSPVer: 'uint16_t __cdecl GetSPVer(void)',
};

const hex = (n) => '0x' + (n >>> 0).toString(16).toUpperCase().padStart(8, '0');

// Windows loads no DLL from inside an Electron program's asar archive: the
// packager puts the files it is told to unpack in app.asar.unpacked beside it.
function unpacked(dir) {
  return dir.split(path.sep).map((part) => (part === 'app.asar' ? 'app.asar.unpacked' : part))
    .join(path.sep);
}

// The full path of the module for arch in the package folder dir: one folder
// per architecture that package.json's "cpu" lists, named as process.arch
// names it. Throws when no module there fits.
function modulePath(platform, arch, dir) {
  const archs = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).cpu;
  if (platform !== 'win32') {
    throw new Error(`Vormelind.dll is a Windows DLL, and this Node runs on ${platform}`);
  }
  if (!archs.includes(arch)) {
    throw new Error(`this package has no Vormelind.dll for a ${arch} Node: it has one for ` +
      `${archs.join(', ')}`);
  }
  const file = path.join(unpacked(path.resolve(dir)), `win32-${arch}`, 'Vormelind.dll');
  if (!fs.existsSync(file)) {
    throw new Error(`there is no module at ${file}: reinstall the package vormelind`);
  }
  return file;
}

// The binding over the module at file, loaded by that full path through
// koffi (a bare name would let Windows search the program's folder, the
// current folder and PATH).
function bind(koffi, file) {
  let lib;
  try {
    lib = koffi.load(file);
  } catch (error) {
    throw new Error(`cannot load ${file}: ${error.message}`);
  }
  const f = {};
  for (const [name, declaration] of Object.entries(DECLARATIONS)) {
    try {
      f[name] = lib.func(declaration);
    } catch (error) {
      lib.unload();
      throw new Error(`${file} lacks the export ${name}`);
    }
  }
  return {
    modulePath: file,
    Add: (nA, nB) => f.Add(nA, nB),
    GetOSVer: () => f.GetOSVer(),
    GetSPVer: () => f.GetSPVer(),
    // The packed value and the text of one call together. The out-parameter
    // is a one-element array that koffi writes back; the text a Buffer that
    // the module fills with 8-bit characters and a zero.
    GetDXVer: () => {
      const packed = [0];
      const text = Buffer.alloc(DX_TEXT_MAX);
      const hr = f.GetDXVer(packed, text, text.length);
      if (hr < 0) throw new Error(`GetDXVer failed with ${hex(hr)}`);
      const end = text.indexOf(0);
      return { packed: packed[0], text: text.toString('latin1', 0, end < 0 ? text.length : end) };
    },
  };
}

// The binding for a Node of platform and arch, from the package folder dir;
// koffi() gives the FFI package, required only once a module fits.
function open({ platform, arch, dir, koffi }) {
  try {
    const file = modulePath(platform, arch, dir);
    let ffi;
    try {
      ffi = koffi();
    } catch (error) {
      // Most often koffi's prebuilt module is another processor's: npm
      // installed it for the machine that ran npm, not for this Node.
      throw new Error(`cannot load koffi, through which it calls ${file}: ${error.message}: ` +
        `install the packages for this ${arch} Node (npm ci --os=win32 --cpu=${arch})`);
    }
    return bind(ffi, file);
  } catch (error) {
    error.message = `vormelind: ${error.message}`;
    throw error;
  }
}

module.exports = { open };
