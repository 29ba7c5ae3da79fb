// app.js - a program on the npm package vormelind, which holds Vormelind.dll
// for ia32, x64 and ARM64 Node and loads the running Node's one by its full
// path in the package's folder. In your program's folder, on Windows:
//
//     npm install vormelind
//     node app.js
//
// (from another system, for a Windows program, other-languages.md says how
// to install it). It prints the module it loaded and what the four exports
// answer.
'use strict';

const hex = (n) => '0x' + (n >>> 0).toString(16).toUpperCase().padStart(8, '0');

function main() {
  let vormelind;
  try {
    vormelind = require('vormelind');
  } catch (error) {
    // No module for this Node's processor, or one that does not load: the
    // message says which, and where it looked.
    console.error(error.message);
    return 1;
  }
  console.log(`module = ${vormelind.modulePath}`);
  console.log(`Add(2, 3) = ${vormelind.Add(2, 3)}`);
  console.log(`GetOSVer() = ${hex(vormelind.GetOSVer())}`);
  console.log(`GetSPVer() = ${vormelind.GetSPVer()}`);
  // The packed value and the text of one call.
  const dx = vormelind.GetDXVer();
  console.log(`GetDXVer() = ${dx.text}, packed ${hex(dx.packed)}`);
  return 0;
}

process.exitCode = main();
