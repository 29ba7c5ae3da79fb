// The package's choice and loading of its module, under the build machine's
// Node with a scripted platform, architecture and koffi: the loader of the
// package as npm packed it, with a folder for its copies.
//     node loader_test.cjs <unpacked package folder> <work folder>
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');

const dir = path.resolve(process.argv[2]);
const work = path.resolve(process.argv[3]);
const { open } = require(path.join(dir, 'loader.js'));
const dllIn = (base, arch) => path.join(base, `win32-${arch}`, 'Vormelind.dll');

// A koffi that records what it is asked and whose functions answer as the
// module would; `fail` makes one step throw.
function fakeKoffi(fail = {}) {
  const log = { loaded: [], declared: [] };
  const answers = {
    Add: (a, b) => (a + b) | 0,
    GetOSVer: () => 0x20090002,
    GetSPVer: () => 1,
    GetDXVer: (packed, text, size) => {
      packed[0] = 0x00090003;
      text.fill(0x41);
      text.write('9.0c\0', 'latin1');
      return fail.hr === undefined ? 0 : fail.hr;
    },
  };
  const koffi = {
    load(file) {
      log.loaded.push(file);
      if (fail.load) throw new Error(fail.load);
      return {
        func(declaration) {
          log.declared.push(declaration);
          const name = /^\S+ __cdecl (\w+)\(/.exec(declaration)[1];
          if (name === fail.export) throw new Error(`cannot find function '${name}'`);
          return answers[name];
        },
        unload() {
          log.unloaded = true;
        },
      };
    },
  };
  return { koffi, log };
}

// A copy of the package without the module of arch.
function withoutModule(arch) {
  const copy = fs.mkdtempSync(path.join(work, 'without-'));
  fs.cpSync(dir, copy, { recursive: true });
  fs.rmSync(dllIn(copy, arch));
  return copy;
}

// The package's own architectures, in the order package.json lists them.
const archs = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).cpu;
assert.deepStrictEqual(archs, ['ia32', 'x64', 'arm64']);
// An Electron program's copy: inside the asar archive, with the unpacked
// files beside it.
const asar = path.join(fs.mkdtempSync(path.join(work, 'electron-')),
  'resources', 'app.asar', 'node_modules', 'vormelind');
fs.mkdirSync(asar.replace('app.asar', 'app.asar.unpacked'), { recursive: true });
fs.cpSync(dir, asar.replace('app.asar', 'app.asar.unpacked'), { recursive: true });
fs.mkdirSync(asar, { recursive: true });
fs.copyFileSync(path.join(dir, 'package.json'), path.join(asar, 'package.json'));

// name: [platform, arch, package folder, failures, the module it loads or
// the error it throws]
const cases = {
  ia32: ['win32', 'ia32', dir, {}, dllIn(dir, 'ia32')],
  x64: ['win32', 'x64', dir, {}, dllIn(dir, 'x64')],
  arm64: ['win32', 'arm64', dir, {}, dllIn(dir, 'arm64')],
  electron_asar: ['win32', 'x64', asar, {},
    dllIn(asar.replace('app.asar', 'app.asar.unpacked'), 'x64')],
  arch_arm: ['win32', 'arm', dir, {},
    /^vormelind: this package has no Vormelind\.dll for a arm Node: it has one for ia32, x64, arm64$/],
  arch_ppc64: ['win32', 'ppc64', dir, {},
    /^vormelind: this package has no Vormelind\.dll for a ppc64 Node: it has one for ia32, x64, arm64$/],
  linux: ['linux', 'x64', dir, {},
    /^vormelind: Vormelind\.dll is a Windows DLL, and this Node runs on linux$/],
  module_missing: ['win32', 'x64', withoutModule('x64'), {},
    /^vormelind: there is no module at .*win32-x64.Vormelind\.dll: reinstall the package vormelind$/],
  load_fails: ['win32', 'ia32', dir, { load: 'Failed to load shared library: %1 is not a valid Win32 application.' },
    /^vormelind: cannot load .*win32-ia32.Vormelind\.dll: Failed to load shared library: %1 is not/],
  koffi_missing: ['win32', 'ia32', dir, { koffi: 'Cannot find the native Koffi module' },
    /^vormelind: cannot load koffi, through which it calls .*win32-ia32.Vormelind\.dll: Cannot find the native Koffi module: install the packages for this ia32 Node \(npm ci --os=win32 --cpu=ia32\)$/],
  lacks_export: ['win32', 'x64', dir, { export: 'GetDXVer' },
    /^vormelind: .*win32-x64.Vormelind\.dll lacks the export GetDXVer$/],
  dx_fails: ['win32', 'x64', dir, { hr: 0x80004005 | 0 }, /^GetDXVer failed with 0x80004005$/],
};

const failures = [];
for (const [name, [platform, arch, base, fail, want]] of Object.entries(cases)) {
  const { koffi, log } = fakeKoffi(fail);
  const required = () => {
    if (fail.koffi) throw new Error(fail.koffi);
    return koffi;
  };
  try {
    const binding = open({ platform, arch, dir: base, koffi: required });
    const answers = {
      Add: binding.Add(0x7fffffff, 1),
      GetOSVer: binding.GetOSVer(),
      GetSPVer: binding.GetSPVer(),
      GetDXVer: binding.GetDXVer(),
    };
    assert.ok(typeof want === 'string', `it loaded ${binding.modulePath}, wanted ${want}`);
    assert.ok(path.isAbsolute(binding.modulePath), `${binding.modulePath} is no full path`);
    assert.strictEqual(binding.modulePath, want);
    assert.deepStrictEqual(log.loaded, [want], 'koffi was not asked for that path alone');
    assert.deepStrictEqual(log.declared.map((d) => /__cdecl (\w+)\(/.exec(d)[1]).sort(),
      ['Add', 'GetDXVer', 'GetOSVer', 'GetSPVer'], 'not every export declared cdecl');
    assert.deepStrictEqual(answers, {
      Add: -0x80000000, GetOSVer: 0x20090002, GetSPVer: 1,
      GetDXVer: { packed: 0x00090003, text: '9.0c' },
    });
  } catch (error) {
    if (error instanceof assert.AssertionError) {
      failures.push(`${name}: ${error.message}`);
    } else if (!(want instanceof RegExp)) {
      failures.push(`${name}: threw ${error.message}, wanted ${want}`);
    } else if (!want.test(error.message)) {
      failures.push(`${name}: said ${JSON.stringify(error.message)}, wanted ${want}`);
    } else if (fail.export && !log.unloaded) {
      failures.push(`${name}: the module was not unloaded after the missing export`);
    } else if (['arch', 'linux', 'module'].some((p) => name.startsWith(p)) && log.loaded.length) {
      failures.push(`${name}: koffi was asked to load ${log.loaded} after all`);
    }
  }
}
for (const failure of failures) console.error(failure);
console.log(`${Object.keys(cases).length - failures.length} of ${Object.keys(cases).length} cases passed`);
process.exitCode = failures.length ? 1 : 0;
