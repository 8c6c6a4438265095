// The template and package texts, as data.
#include "template_texts.h"

// Editor tasks written verbatim as .vscode/tasks.json. Each shell task runs kesh-cli with a
// subcommand on the file open in the editor (${file}). The default build task has no command of
// its own: it runs the two tasks named in dependsOn one after the other, because dependsOrder is
// "sequence". Those names must match the labels exactly, so renaming a label means changing
// dependsOn too. "Stop KESH Script" passes no file.
const std::string_view kEditorTasksText = R"(
{
    "version": "2.0.0",
    "tasks": [
        {
            "label": "Build Hex Artifact",
            "type": "shell",
            "command": "kesh-cli",
            "args": ["build", "${file}"],
            "presentation": { "reveal": "silent", "panel": "shared" }
        },
        {
            "label": "Inject into KESH Monitor",
            "type": "shell",
            "command": "kesh-cli",
            "args": ["send", "${file}"],
            "presentation": { "reveal": "silent", "panel": "shared" }
        },
        {
            "label": "Simulate in CRUMB",
            "type": "shell",
            "command": "kesh-cli",
            "args": ["crumb", "${file}", "--open"],
            "presentation": { "reveal": "silent", "panel": "shared" }
        },
        {
            "label": "Build & Run KESH Script",
            "dependsOn": ["Build Hex Artifact", "Inject into KESH Monitor"],
            "dependsOrder": "sequence",
            "group": { "kind": "build", "isDefault": true },
            "presentation": { "reveal": "silent", "panel": "shared", "clear": true },
            "problemMatcher": []
        },
        {
            "label": "Stop KESH Script",
            "type": "shell",
            "command": "kesh-cli",
            "args": ["stop"],
            "presentation": { "reveal": "silent", "panel": "shared", "clear": true }
        }
    ]
}
)";

// Editor settings written verbatim as .vscode/settings.json. They hold no "%s", so nothing is
// substituted.
const std::string_view kEditorSettingsText = R"(
{
    "go.diagnostic.vulncheck": "Imports",
    "editor.bracketPairColorization.enabled": true,
    "editor.guides.bracketPairs": "active"
}
)";

// Entry script of the basic template. Only the first "%s" is replaced with the project name, so no
// other "%s" may appear. CYBER-ALARM comes from lib/cyber.kesh, which libraryProject writes beside
// this script. The template test waits for the "Starting Main Loop" log under simulate, so that
// text must stay.
const std::string_view mainKESHTemplate = R"(
; ==========================================
; PROJECT: %s
; KESH-OS AST V9.5 ENTRY POINT
; ==========================================

(LOG "Booting Cyber-Physical Subsystems...")

(INCLUDE "lib/cyber.kesh")

; --- MAIN EXECUTION LOOP ---
(DO
    (LOG "Starting Main Loop")
    (WHILE (== 1 1)
        (DO
            (SET temp (MAP (READ A 0) 0 1023 0 255))
            (IF (> temp 150)
                (CYBER-ALARM 13)
                (WRITE D 13 0)
            )
            (DELAY 100)
        )
    )
)
)";

// Entry script of the blink template. It includes no library, although libraryProject still writes
// lib/cyber.kesh. The template test stops the endless loop once "[LOG] OFF" has been shown.
const std::string_view blinkTemplate = R"(
; ==========================================
; PROJECT: %s  (blink template)
; ==========================================

(LOG "Blink starting on pin 13")

(WHILE (== 1 1)
    (DO
        (WRITE D 13 1)
        (LOG "ON")
        (DELAY 500)
        (WRITE D 13 0)
        (LOG "OFF")
        (DELAY 500)
    )
)
)";

// Entry script of the events template. ON-CHANGE and ON-EVENT name their handlers as strings,
// which must match the DEFUN names. The template test expects exactly two unreached-handler
// warnings from crumb, so adding another hook changes that count. It also expects the "Armed on A0
// -> A0-ALARM" event line, and D3-PRESSED's log must never appear.
const std::string_view eventsTemplate = R"(
; ==========================================
; PROJECT: %s  (events template)
; ==========================================

(LOG "Event watchdog armed")

(INCLUDE "lib/cyber.kesh")

; Sounds the alarm on D13.
(DEFUN A0-ALARM ()
    (CYBER-ALARM 13)
)

; Reports the button.
(DEFUN D3-PRESSED ()
    (LOG "Button on D3 pressed")
)

; Calls CYBER-ALARM when the reading on A0 rises above 512.
(ON-CHANGE A 0 512 "A0-ALARM")

; Called when D3 goes HIGH.
(ON-EVENT 3 1 "D3-PRESSED")
)";

// Entry script of the pid template. It includes lib/pid.kesh, and only pidTemplateFiles writes
// that file. The script ends rather than looping: the test runs simulate to completion and looks
// for "PID controller armed".
const std::string_view pidTemplate = R"(
; ==========================================
; PROJECT: %s  (PID template)
; ==========================================

(INCLUDE "lib/cyber.kesh")

(INCLUDE "lib/pid.kesh")

(LOG "PID controller armed")

; PID channel 0: input A0, output D9, Kp 150 Ki 10 Kd 5
(PID-INIT 0 0 9 150 10 5)

(CLOSED-LOOP 0 500)
)";

// Entry script of the crumb template. It includes no library, which matches crumbTemplateFiles
// writing no lib folder. The template test stops the loop once "[LOG] analog= 0" appears.
const std::string_view crumbTemplate = R"(
; ==========================================
; PROJECT: %s  (CRUMB simulation template)
; ==========================================
;
; This script uses only the ops the CRUMB simulator
; supports: SET, LOG, WRITE, READ, DELAY, WHILE, IF,
; DO, DEFUN, TOGGLE, PULSE, BLINK, TONE, MAP,
; CONSTRAIN, RANDOM, AWAIT, EXIT.
;
; Build it for CRUMB with:  kesh-cli crumb src/main.kesh --open

(DEFUN BEEP (n)
    (DO
        (BLINK 11 n 100)
        (TONE 11 440 200)
    )
)

(LOG "Hello from CRUMB!")

(WHILE (== 1 1)
    (DO
        (SET reading (MAP (READ A 0) 0 1023 0 100))
        (LOG "analog=" reading)
        (IF (> reading 50)
            (BEEP 2)
            (WRITE D 13 0)
        )
        (DELAY 200)
    )
)
)";

// Written verbatim as lib/cyber.kesh, with no "%s". CLOSED-LOOP must stay the last form of
// ARM-HEATER-PID. The template test checks that the translated function runs that control step
// just before it returns.
const std::string_view kCyberLibraryText = R"(
; ==========================================
; CYBER-PHYSICAL MACRO LIBRARY
; Reusable functions for KESH nodes
; ==========================================

; Flashes a warning light and plays an alarm tone
(DEFUN CYBER-ALARM (ledPin)
    (DO
        (LOG "WARNING: Thermal limit exceeded!")
        (WRITE D ledPin 1)
        (TONE 8 1000 200)
        (DELAY 100)
        (WRITE D ledPin 0)
        (TONE 8 500 200)
    )
)

; Configures standard PID loop for a Heater Element
(DEFUN ARM-HEATER-PID ()
    (DO
        (LOG "Arming Thermal PID...")
        (PID-INIT 0 0 9 150 10 5)
        (CLOSED-LOOP 0 500)
    )
)
)";

// Written verbatim as lib/pid.kesh. It is listed in the manifest as package "pid" only by
// pidTemplateFiles.
const std::string_view kPidLibraryText = R"(
; ==========================================
; PID TUNING MACRO LIBRARY
; ==========================================

; Raise proportional gain
(DEFUN PID-P (delta)
    (LOG "PID-P tuning")
)

; Raise integral gain
(DEFUN PID-I (delta)
    (LOG "PID-I tuning")
)
)";

// README for every template except crumb. Only the first "%s", the heading, takes the project
// name.
const std::string_view readmeTemplate = R"(
# %s

A hardware-in-the-loop project powered by KESH-OS V9.5.

## Project Structure

- **src/main.kesh**: Your primary execution script.
- **lib/**: Store your reusable macros here.

## How to Run

1. **Start the Monitor:** Open a terminal and run your tether manually:
   `kesh-cli run src/main.kesh`  (or `kesh-orchestrator -port COM3 -baud 9600`)
2. **Write Code:** Open `src/main.kesh`
3. **Build & Run:** Press **F5** to compile the hex and inject the script.
4. **Simulate:** Press **Shift + F5** to stop, or run `kesh-cli crumb src/main.kesh --open` to simulate in CRUMB.
)";

// README for the crumb template. The template test runs both the bare "crumb" command and the
// command shown here, and requires them to produce the same sketch.
const std::string_view crumbReadmeTemplate = R"(
# %s (CRUMB simulation)

This project targets the CRUMB circuit simulator.

## Simulate

```
kesh-cli crumb src/main.kesh --open
```

This transpiles the LISP script to an Arduino C sketch, injects it into a
Nano circuit (.cru) and opens CRUMB. Press the green RUN button inside CRUMB
to see the sketch execute.

## Supported ops

SET LOG WRITE READ DELAY WHILE IF DO DEFUN TOGGLE PULSE BLINK TONE MAP
CONSTRAIN RANDOM AWAIT EXIT INCLUDE + - * / == != > < (and math macros)
)";
