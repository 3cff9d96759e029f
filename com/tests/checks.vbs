' The checks every VBScript test of the COM servers uses. run_vbscript.sh puts this file in
' front of the test script and runs the two as one (Wine's script host has no include).
'
' Wine's cscript hides run-time errors (no message, exit code 0, the script just stops), so
' every call is followed by Expect or ExpectError, and a script ends with Finish, whose summary
' line the runner looks for.
Option Explicit
On Error Resume Next

Dim checks, failures
checks = 0
failures = 0

Sub Report(what)
  failures = failures + 1
  WScript.Echo "FAIL: " & what
End Sub

' Call after each call: reports and clears the error it left.
Sub Expect(what, number, description)
  checks = checks + 1
  If number <> 0 Then Report what & ": error " & number & " " & description
  Err.Clear
End Sub

' Call after a call that must fail with the given Visual Basic error number.
Sub ExpectError(what, wanted, number)
  checks = checks + 1
  If number <> wanted Then Report what & ": error " & number & ", expected " & wanted
  Err.Clear
End Sub

Sub Check(what, ok)
  checks = checks + 1
  If Not ok Then Report what
End Sub

Sub CheckValue(what, actual, wanted, typeName_)
  checks = checks + 1
  If TypeName(actual) <> typeName_ Then
    Report what & ": type " & TypeName(actual) & ", expected " & typeName_
  ElseIf actual <> wanted Then
    Report what & ": [" & actual & "], expected [" & wanted & "]"
  End If
End Sub

' Ends the script early: what it needs is missing.
Sub GiveUp(why)
  WScript.Echo "VBSCRIPT DONE: " & why
  WScript.Quit 1
End Sub

' Ends the script with its summary; exit code 1 when anything failed.
Sub Finish()
  WScript.Echo "VBSCRIPT DONE: " & checks & " checks, " & failures & " failed"
  If failures > 0 Then WScript.Quit 1
  WScript.Quit 0
End Sub
