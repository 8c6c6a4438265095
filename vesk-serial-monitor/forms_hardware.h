// Forms that drive the node's pins and devices through the node link.
#pragma once

#include "forms.h"

Value formWrite(const Form& f);  // WRITE
Value formRead(const Form& f);  // READ
Value formTone(const Form& f);  // TONE
Value formPulse(const Form& f);  // PULSE
Value formBlink(const Form& f);  // BLINK
Value formToggle(const Form& f);  // TOGGLE
Value formI2cWrite(const Form& f);  // I2C-WRITE
Value formI2cRead(const Form& f);  // I2C-READ
Value formLcdInit(const Form& f);  // LCD-INIT
Value formLcdClear(const Form& f);  // LCD-CLEAR
Value formLcdPrint(const Form& f);  // LCD-PRINT
Value formServo(const Form& f);  // SERVO
Value formMp3Play(const Form& f);  // MP3-PLAY
Value formMp3Vol(const Form& f);  // MP3-VOL
Value formSdWrite(const Form& f);  // SD-WRITE
Value formUltrasonic(const Form& f);  // ULTRASONIC
Value formDhtRead(const Form& f);  // DHT-READ
Value formLm35(const Form& f);  // LM35
Value formRtcRead(const Form& f);  // RTC-READ
Value formNeoSet(const Form& f);  // NEO-SET
Value formNeoShow(const Form& f);  // NEO-SHOW
Value formAttention(const Form& f);  // ATTENTION
Value formPidInit(const Form& f);  // PID-INIT
Value formClosedLoop(const Form& f);  // CLOSED-LOOP
Value formOpenLoop(const Form& f);  // OPEN-LOOP
Value formOnEvent(const Form& f);  // ON-EVENT
Value formOnChange(const Form& f);  // ON-CHANGE
Value formPinMode(const Form& f);  // PIN-MODE
