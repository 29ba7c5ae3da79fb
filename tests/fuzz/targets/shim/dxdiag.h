// The diagnostic provider's two interfaces, in the order of their methods.
#pragma once

#include <oleauto.h>
#include <windows.h>

// Declares the COM surface for walking a tree of diagnostic data: a provider is initialized with a
// parameter block, hands out its root container, and containers lead to child containers and to
// named properties read into a VARIANT. Callers reach the methods by vtable slot, so their order
// is part of the contract.
#define DXDIAG_DX9_SDK_VERSION 111

struct DXDIAG_INIT_PARAMS {
    DWORD dwSize;
    DWORD dwDxDiagHeaderVersion;
    BOOL bAllowWHQLChecks;
    LPVOID pReserved;
};

struct IDxDiagContainer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfChildContainers(DWORD *pdwCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumChildContainerNames(DWORD dwIndex, LPWSTR pwszName,
                                                              DWORD cchName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildContainer(LPCWSTR pwszName,
                                                        IDxDiagContainer **ppInstance) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfProps(DWORD *pdwCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumPropNames(DWORD dwIndex, LPWSTR pwszName,
                                                    DWORD cchName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProp(LPCWSTR pwszName, VARIANT *pVar) = 0;

protected:
    // Protected and non-virtual: nobody can delete through the interface, and the destructor takes
    // no vtable slot.
    ~IDxDiagContainer() = default;
};

struct IDxDiagProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(DXDIAG_INIT_PARAMS *pParams) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootContainer(IDxDiagContainer **ppInstance) = 0;

protected:
    ~IDxDiagProvider() = default;
};
