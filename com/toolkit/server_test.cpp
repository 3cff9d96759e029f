/*
 * Checks the class objects with one probe class: creation through a factory, refusal of unknown
 * CLSIDs, of aggregation and of unsupported interfaces, a constructor exception turned into a
 * failure with error info, and the module's unload state. Each test runs inside a single-threaded
 * apartment set up and torn down by the fixture. Factory() is the shared path to an IClassFactory
 * for CLSID_ToolkitProbe.
 */
#include "com/toolkit/server.h"

#include <gtest/gtest.h>

#include "com/toolkit/test_probe.h"

namespace zuv::com::testing {
namespace {

const ClassEntry kClasses[] = {
    {&CLSID_ToolkitProbe, kProbeProgId, &IID_IToolkitProbe, &CreateObject<Probe>},
};

class ClassObjects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }

  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(GetClassObject(kClasses, CLSID_ToolkitProbe, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }
};

TEST_F(ClassObjects, CreateObjectsOfTheirClassOnly) {
  // A non-null sentinel, so the check below proves GetClassObject clears *object on failure.
  void* object = reinterpret_cast<void*>(1);
  // An interface ID passed as the CLSID matches no table row.
  EXPECT_EQ(GetClassObject(kClasses, IID_IToolkitProbe, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IToolkitProbe* probe = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IToolkitProbe, reinterpret_cast<void**>(&probe)), S_OK);
  IPersist* persist = nullptr;
  EXPECT_EQ(probe->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), E_NOINTERFACE);
  EXPECT_EQ(persist, nullptr);
  // All three interfaces came from one object: its count drops 3, 2, 1 to 0 as each is released.
  EXPECT_EQ(probe->Release(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(dispatch->Release(), 0u);

  // Any non-null outer is refused; the factory merely serves as a convenient pointer.
  IUnknown* outer = factory;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&unknown)), CLASS_E_NOAGGREGATION);
  // The refusal comes from the probe's QueryInterface inside CreateObject.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
  factory->Release();
}

TEST_F(ClassObjects, AFailedConstructionFailsTheCreation) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  Probe::fail_next_construction = true;
  IUnknown* unknown = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), E_FAIL);
  EXPECT_EQ(unknown, nullptr);
  IErrorInfo* info = nullptr;
  // The message thrown by the probe's constructor reaches the thread's error info.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_STREQ(description, L"probe refused to start");
  SysFreeString(description);
  info->Release();
  factory->Release();
}

TEST_F(ClassObjects, TheServerStaysLoadedWhileObjectsFactoriesOrLocksLive) {
  ASSERT_EQ(ModuleCanUnloadNow(), S_OK);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);
  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  // The lock keeps the module loaded after both the factory and the object are gone.
  factory->LockServer(TRUE);
  factory->Release();
  EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE);
  object->Release();
  EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE) << "locked";
  // A second factory is needed to undo the lock, since the first was already released.
  IClassFactory* again = Factory();
  ASSERT_NE(again, nullptr);
  again->LockServer(FALSE);
  again->Release();
  EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace zuv::com::testing
