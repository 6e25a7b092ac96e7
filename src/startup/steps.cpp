#include "platform/win32.h"
#include "startup/steps.h"

// Code pages whose dialogs get the East-Asian font.
bool IsEastAsianCodePage(UINT codePage) {
  return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 ||
         codePage == 950;
}
