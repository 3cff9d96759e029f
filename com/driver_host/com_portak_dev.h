#pragma once
// PortakDev1 as a COM object, for the controls the driver creates through COM: the kit's
// device object (kit::PortakDev) behind a dispatch interface with its three properties and
// the application channel interface IPortakChannel, through which CorvixCtl binds to it.
//
//   PortNumber   101  Integer   the port number (10: USB)
//   LineSettings 102  String    "baud,parity,data,stop", or the model's USB code
//   PortOpen     103  Boolean   true opens the line, false closes it
//
// RegisterClient keeps the client's IDispatch (one reference) and calls its Notify
// (0x60030007) and AsyncNotify (0x60030008) from the device object's posted callbacks, on the
// owning thread and never from inside SendFrame; UnregisterClient releases it.
//
// Not registered and not creatable by ProgID: the driver makes one for its device object and
// hands it to DevOpen. One face per device object, since the channel has one client.
#include <windows.h>
#include <oaidl.h>

#include <memory>

#include "kit/components/portak_dev.h"
#include "portak_channel_idl.h"

namespace zuv::com {

class ComPortakDev final : public IDispatch, public IPortakChannel {
 public:
  static constexpr DISPID kPortNumber = 101;
  static constexpr DISPID kLineSettings = 102;
  static constexpr DISPID kPortOpen = 103;

  // Starts with one reference, which the caller owns.
  explicit ComPortakDev(std::shared_ptr<kit::PortakDev> device);
  ComPortakDev(const ComPortakDev&) = delete;
  ComPortakDev& operator=(const ComPortakDev&) = delete;

  const std::shared_ptr<kit::PortakDev>& device() const { return device_; }

  // IUnknown (the IDispatch face is the object's identity).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch: the three properties, by name or identifier; no type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepinfo, UINT* arg_err) override;

  // IPortakChannel.
  HRESULT STDMETHODCALLTYPE RegisterClient(LONG Channel, IDispatch** Client, short* Result) override;
  HRESULT STDMETHODCALLTYPE UnregisterClient(LONG Channel, short* Result) override;
  HRESULT STDMETHODCALLTYPE SendFrame(BSTR* Frame, VARIANT_BOOL* Accepted) override;

 private:
  class Client;
  // Leaves the channel if this face's client is still registered.
  ~ComPortakDev();

  std::shared_ptr<kit::PortakDev> device_;
  std::unique_ptr<Client> client_;
  LONG refs_ = 1;
};

}  // namespace zuv::com
