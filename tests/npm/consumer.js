// A program of a user of the package vormelind, which npm installed from
// the tarball: it requires the package by name and prints its answers in
// the lines the language tests read (tests/toolchains/toolchains_test.py).
'use strict';

const hex = (n) => '0x' + (n >>> 0).toString(16).toUpperCase().padStart(8, '0');

function main() {
  let vormelind;
  try {
    vormelind = require('vormelind');
  } catch (error) {
    console.error(error.message);
    return 1;
  }
  console.log(`module = ${vormelind.modulePath}`);
  console.log(`Add(2, 3) = ${vormelind.Add(2, 3)}`);
  console.log(`GetOSVer() = ${hex(vormelind.GetOSVer())}`);
  console.log(`GetSPVer() = ${vormelind.GetSPVer()}`);
  const dx = vormelind.GetDXVer();
  console.log(`GetDXVer() = ${dx.text}, packed ${hex(dx.packed)}`);
  return 0;
}

process.exitCode = main();
