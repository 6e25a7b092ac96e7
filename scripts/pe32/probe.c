/* The probe of the 32-bit runtime (scripts/pe32-runtime.sh): exits with 32 when
   it runs as a 32-bit process, USER32 loads (it needs the builtin zlib1.dll),
   and a write through a null pointer reaches it as an access violation, not as
   the illegal instruction an unfixed qemu reports. */
#include <windows.h>

static LONG CALLBACK Caught(EXCEPTION_POINTERS *info)
{
    DWORD code = info->ExceptionRecord->ExceptionCode;
    ExitProcess(code == EXCEPTION_ACCESS_VIOLATION ? (sizeof(void *) == 4 ? 32 : 64) : 1);
    return EXCEPTION_CONTINUE_SEARCH;
}

int main(void)
{
    char letter[] = "a";
    volatile int *nowhere = 0;
    CharUpperA(letter);
    if (letter[0] != 'A')
        return 3;
    AddVectoredExceptionHandler(1, Caught);
    *nowhere = 1;
    return 2;
}
