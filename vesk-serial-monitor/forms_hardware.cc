// Hardware forms; each yields the empty value until the node link drives it.
#include "forms_hardware.h"

Value formWrite(const Form&) { return {}; }
Value formRead(const Form&) { return {}; }
Value formTone(const Form&) { return {}; }
Value formPulse(const Form&) { return {}; }
Value formBlink(const Form&) { return {}; }
Value formToggle(const Form&) { return {}; }
Value formI2cWrite(const Form&) { return {}; }
Value formI2cRead(const Form&) { return {}; }
Value formLcdInit(const Form&) { return {}; }
Value formLcdClear(const Form&) { return {}; }
Value formLcdPrint(const Form&) { return {}; }
Value formServo(const Form&) { return {}; }
Value formMp3Play(const Form&) { return {}; }
Value formMp3Vol(const Form&) { return {}; }
Value formSdWrite(const Form&) { return {}; }
Value formUltrasonic(const Form&) { return {}; }
Value formDhtRead(const Form&) { return {}; }
Value formLm35(const Form&) { return {}; }
Value formRtcRead(const Form&) { return {}; }
Value formNeoSet(const Form&) { return {}; }
Value formNeoShow(const Form&) { return {}; }
Value formAttention(const Form&) { return {}; }
Value formPidInit(const Form&) { return {}; }
Value formClosedLoop(const Form&) { return {}; }
Value formOpenLoop(const Form&) { return {}; }
Value formOnEvent(const Form&) { return {}; }
Value formOnChange(const Form&) { return {}; }
Value formPinMode(const Form&) { return {}; }
