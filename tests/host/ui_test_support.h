// Shared set-up of the user-interface and run-mode host tests: the catalogue
// unpacked (with zlib, so these tests do not depend on the program's own
// decoder), start-up's string buffers, and a clean host platform.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include "container/container.h"
#include "errors/errors.h"
#include "errors/format.h"
#include "extract/extract.h"
#include "fake_host.h"
#include "catalogue_fixture.h"
#include "startup/startup.h"
#include "ui/ui.h"
#include "platform/host/host.h"

inline void UiTestLoadCatalogue() { LoadTestCatalogue(); }

// Caption and InfoText point at test-owned buffers of start-up's sizes.
inline char* UiTestCaption() {
  static char caption[CAPTION_BUFFER];
  return caption;
}
inline char* UiTestInfoText() {
  static char info[INFO_TEXT_BUFFER];
  return info;
}

class UiTest : public testing::Test {
 protected:
  void SetUp() override {
    HostReset();
    UiTestLoadCatalogue();
    Caption = UiTestCaption();
    Caption[0] = 0;
    InfoText = UiTestInfoText();
    InfoText[0] = 0;
    SfxHeaderForTests() = SfxHeaderRecord{};
    UnzipFolder[0] = 0;
    UnattendedMode = 0;
    VersionAtLeast4 = 0;
    Extracting = 0;
    ProgressState = ProgressStateRecord{};
    HostMeterLog = HostMeterLogRecord{};
    MainDialog = nullptr;
  }
  void TearDown() override {
    if (StartupPrompt) LocalFree(StartupPrompt);
    StartupPrompt = nullptr;
    Caption = nullptr;
    InfoText = nullptr;
  }
  // StartupPrompt as start-up leaves it: 514 bytes of local memory.
  void SetPrompt(const char* text) {
    StartupPrompt = (char*)LocalAlloc(LMEM_ZEROINIT, PROMPT_BUFFER);
    ASSERT_NE(StartupPrompt, nullptr);
    CopyText(StartupPrompt, text, PROMPT_BUFFER);
  }
};
