// The DirectX diagnostic provider's identifiers, CLSID_DxDiagProvider and
// IID_IDxDiagProvider, as the SDK's <dxdiag.h> defines them: the tests hold
// the module's own copies against these. No import library carries them, so
// this header defines them; each definition is selectany, so any number of
// files of one program may include it.
//
// Include it before anything else that includes <dxdiag.h>: once that header
// has been read without INITGUID it only declares them, and the link fails.
#pragma once

// Everything <dxdiag.h> needs, read first so that only its own identifiers
// are defined below.
#include <windows.h>

#include <ole2.h>

#include <initguid.h>

#include <dxdiag.h>

// Back to plain declarations for whatever this file is included before.
#undef INITGUID
#include <guiddef.h>
