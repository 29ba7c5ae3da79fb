// The package vormelind: Vormelind.dll's four exports, from the module of
// this Node's architecture in this package's own folder (loader.js).
'use strict';

module.exports = require('./loader').open({
  platform: process.platform,
  arch: process.arch,
  dir: __dirname,
  koffi: () => require('koffi'),
});
