// The meter control: window class "Meter".
#include "ui/ui.h"

void SendMeterPosition(WORD position) {}
void RepaintMeter() {}
void RegisterMeterClass(HINSTANCE instance) {}
