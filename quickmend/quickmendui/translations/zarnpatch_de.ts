<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>HLX::ZarnPatchUI</name>
    <message>
        <source>Launch Failed</source>
        <translation>Start fehlgeschlagen</translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1018)</source>
        <translation>Zarn konnte nicht gestartet werden. (Fehler #1018)</translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1019)</source>
        <translation>Zarn konnte nicht gestartet werden. (Fehler #1019)</translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1020)</source>
        <translation>Zarn konnte nicht gestartet werden. (Fehler #1020)</translation>
    </message>
    <message>
        <source>Success</source>
        <comment>Patch Result</comment>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <source>Patch Complete</source>
        <translation>Patch abgeschlossen</translation>
    </message>
    <message>
        <source>Patch Successful.</source>
        <translation>Patch erfolgreich installiert.</translation>
    </message>
    <message>
        <source>No Patch Needed</source>
        <comment>Patch Result</comment>
        <translation>Kein Patch nötig</translation>
    </message>
    <message>
        <source>No Patch Needed</source>
        <translation>Kein Patch nötig</translation>
    </message>
    <message>
        <source>Already up to date.</source>
        <translation>Bereits auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Failure</source>
        <comment>Patch Result</comment>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Patch Failed</source>
        <translation>Patch fehlgeschlagen</translation>
    </message>
    <message>
        <source>Patching has failed. (Error #1001)
Last Message: %1</source>
        <translation>Das Patchen ist fehlgeschlagen. (Fehler #1001)
Letzte Meldung: %1</translation>
    </message>
    <message>
        <source>Low Disk Space</source>
        <comment>Patch Result</comment>
        <translation>Zu wenig Speicherplatz</translation>
    </message>
    <message>
        <source>Full Recovery</source>
        <comment>Patch Result</comment>
        <translation>Vollständige Wiederherstellung</translation>
    </message>
    <message>
        <source>Perform Full Recovery?</source>
        <translation>Vollständige Wiederherstellung durchführen?</translation>
    </message>
    <message>
        <source>A full-redownload is necessary to patch.
Would you like to proceed?</source>
        <translation>Für den Patch müssen alle Dateien neu heruntergeladen werden.
Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Cannot download the update list at this time. Please try again in a few minutes. (Error #1002)</source>
        <translation>Die Liste der Aktualisierungen kann derzeit nicht heruntergeladen werden. Bitte versuchen Sie es in ein paar Minuten erneut. (Fehler #1002)</translation>
    </message>
    <message>
        <source>Downloading failed. (Error #1003)</source>
        <translation>Der Download ist fehlgeschlagen. (Fehler #1003)</translation>
    </message>
    <message>
        <source>Downloaded files are corrupted. (Error #1004)
Last Message: %1</source>
        <translation>Die heruntergeladenen Dateien sind beschädigt. (Fehler #1004)
Letzte Meldung: %1</translation>
    </message>
    <message>
        <source>Unable to apply patch. (Error #1005)
Last Message: %1</source>
        <translation>Der Patch konnte nicht angewendet werden. (Fehler #1005)
Letzte Meldung: %1</translation>
    </message>
    <message>
        <source>Failed to download remote manifest. (Error #1006)</source>
        <translation>Das Manifest des Servers konnte nicht heruntergeladen werden. (Fehler #1006)</translation>
    </message>
    <message>
        <source>New version doesn&apos;t match expected result. (Error #1007)</source>
        <translation>Die neue Version entspricht nicht dem erwarteten Ergebnis. (Fehler #1007)</translation>
    </message>
    <message>
        <source>Failed to install new files. (Error #1008)</source>
        <translation>Die neuen Dateien konnten nicht installiert werden. (Fehler #1008)</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <comment>Patch Result</comment>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Could not connect to update server. Please check your network settings. (Error #1009)</source>
        <translation>Keine Verbindung zum Aktualisierungsserver möglich. Bitte überprüfen Sie Ihre Netzwerkeinstellungen. (Fehler #1009)</translation>
    </message>
    <message>
        <source>Cannot connect to update server. Please try again in a few minutes. (Error #1010)</source>
        <translation>Keine Verbindung zum Aktualisierungsserver möglich. Bitte versuchen Sie es in ein paar Minuten erneut. (Fehler #1010)</translation>
    </message>
    <message>
        <source>Cannot download the update files at this time. Please try again in a few minutes. (Error #1011)</source>
        <translation>Die Dateien der Aktualisierung können derzeit nicht heruntergeladen werden. Bitte versuchen Sie es in ein paar Minuten erneut. (Fehler #1011)</translation>
    </message>
    <message>
        <source>Recovery Failed</source>
        <translation>Wiederherstellung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cannot recover at this time. Please try again in a few minutes. (Error #1012)</source>
        <translation>Die Wiederherstellung ist derzeit nicht möglich. Bitte versuchen Sie es in ein paar Minuten erneut. (Fehler #1012)</translation>
    </message>
    <message>
        <source>You don&apos;t have the necessary permissions to patch. Please restart the patcher with administrator privileges. (Error #1022)</source>
        <translation>Ihnen fehlen die nötigen Berechtigungen zum Patchen. Bitte starten Sie den Launcher mit Administratorrechten neu. (Fehler #1022)</translation>
    </message>
    <message>
        <source>You don&apos;t have the necessary permissions to patch. Please restart the patcher with administrator privileges. (Error #1023)</source>
        <translation>Ihnen fehlen die nötigen Berechtigungen zum Patchen. Bitte starten Sie den Launcher mit Administratorrechten neu. (Fehler #1023)</translation>
    </message>
    <message>
        <source>Could not start patching process. (Error #1024)
Last Message: %1</source>
        <translation>Der Patch-Prozess konnte nicht gestartet werden. (Fehler #1024)
Letzte Meldung: %1</translation>
    </message>
    <message>
        <source>Could not initiate communication with the patching process. (Error #1025)
Last Message: %1</source>
        <translation>Die Verbindung zum Patch-Prozess konnte nicht hergestellt werden. (Fehler #1025)
Letzte Meldung: %1</translation>
    </message>
    <message>
        <source>Error communicating with the patching process. (Error #1026)
Last Message: %1</source>
        <translation>Fehler bei der Kommunikation mit dem Patch-Prozess. (Fehler #1026)
Letzte Meldung: %1</translation>
    </message>
    <message>
        <source>player@example.com</source>
        <comment>placeholder email</comment>
        <translation>spieler@example.com</translation>
    </message>
    <message>
        <source>PLAY</source>
        <comment>Play Button</comment>
        <translation>SPIELEN</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <comment>Play Button</comment>
        <translation>AKTUALISIEREN</translation>
    </message>
    <message>
        <source>Unable to patch data!</source>
        <translation>Die Daten können nicht gepatcht werden!</translation>
    </message>
    <message>
        <source>Please close the client before patching!</source>
        <translation>Bitte schließen Sie den Client vor dem Patchen!</translation>
    </message>
    <message>
        <source>Begin Recovery</source>
        <comment>Recovery</comment>
        <translation>Wiederherstellung starten</translation>
    </message>
    <message>
        <source>Would you like to begin file recovery? This process is time consuming.</source>
        <translation>Möchten Sie die Dateiwiederherstellung starten? Dieser Vorgang kann einige Zeit dauern.</translation>
    </message>
    <message>
        <source>Cancel patch</source>
        <comment>Patch</comment>
        <translation>Patch abbrechen</translation>
    </message>
    <message>
        <source>Patching in progress. Would you like to cancel?</source>
        <translation>Der Patch wird gerade installiert. Möchten Sie abbrechen?</translation>
    </message>
    <message>
        <source>https://support.example.com/zarn/</source>
        <translation>https://support.example.com/zarn/</translation>
    </message>
    <message>
        <source>Update List Failed</source>
        <comment>Patch Result</comment>
        <translation>Liste der Aktualisierungen nicht verfügbar</translation>
    </message>
    <message>
        <source>Could not connect to update server. Please check your network settings. (Error #1013).</source>
        <translation>Keine Verbindung zum Aktualisierungsserver möglich. Bitte überprüfen Sie Ihre Netzwerkeinstellungen. (Fehler #1013).</translation>
    </message>
    <message>
        <source>Cannot connect to update server. Please try again in a few minutes. (Error #1014).</source>
        <translation>Keine Verbindung zum Aktualisierungsserver möglich. Bitte versuchen Sie es in ein paar Minuten erneut. (Fehler #1014).</translation>
    </message>
    <message>
        <source>Cannot download the update list at this time. Please try again in a few minutes. (Error #1015).</source>
        <translation>Die Liste der Aktualisierungen kann derzeit nicht heruntergeladen werden. Bitte versuchen Sie es in ein paar Minuten erneut. (Fehler #1015).</translation>
    </message>
    <message>
        <source>Version Download Failed</source>
        <translation>Download der Version fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cannot update to the current version at this time. Please try again in a few minutes. (Error #1016)</source>
        <translation>Die Aktualisierung auf die aktuelle Version ist derzeit nicht möglich. Bitte versuchen Sie es in ein paar Minuten erneut. (Fehler #1016)</translation>
    </message>
    <message>
        <source>Patching requires %1GB of disk space. You only have %2GB. (Error #1017)</source>
        <comment>Error</comment>
        <translation>Der Patch benötigt %1&#xa0;GB Speicherplatz. Es sind nur %2&#xa0;GB frei. (Fehler #1017)</translation>
    </message>
    <message>
        <source>Low Disk Space</source>
        <comment>Error</comment>
        <translation>Zu wenig Speicherplatz</translation>
    </message>
    <message>
        <source>Authentication failed</source>
        <comment>Authentication</comment>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to connect to the authentication server. (Error #2005)</source>
        <comment>Authentication</comment>
        <translation>Keine Verbindung zum Anmeldeserver möglich. (Fehler #2005)</translation>
    </message>
    <message>
        <source>Authentication Failed. Please check your email address and password. (Error #2001)</source>
        <comment>Authentication</comment>
        <translation>Anmeldung fehlgeschlagen. Bitte überprüfen Sie Ihre E-Mail-Adresse und Ihr Passwort. (Fehler #2001)</translation>
    </message>
    <message>
        <source>An Invalid Response was received from the server. (Error #2004)</source>
        <comment>Authentication</comment>
        <translation>Der Server hat eine ungültige Antwort gesendet. (Fehler #2004)</translation>
    </message>
    <message>
        <source>Unknown error during authentication. (Error #2006)</source>
        <comment>Authentication</comment>
        <translation>Unbekannter Fehler bei der Anmeldung. (Fehler #2006)</translation>
    </message>
    <message>
        <source>Waiting</source>
        <comment>Phase</comment>
        <translation>Bitte warten</translation>
    </message>
    <message>
        <source>Checking Local Files</source>
        <comment>Phase</comment>
        <translation>Lokale Dateien werden überprüft</translation>
    </message>
    <message>
        <source>Downloading</source>
        <comment>Phase</comment>
        <translation>Dateien werden heruntergeladen</translation>
    </message>
    <message>
        <source>Verifying</source>
        <comment>Phase</comment>
        <translation>Downloads werden überprüft</translation>
    </message>
    <message>
        <source>Applying</source>
        <comment>Phase</comment>
        <translation>Patch wird angewendet</translation>
    </message>
    <message>
        <source>Replacing</source>
        <comment>Phase</comment>
        <translation>Dateien werden ersetzt</translation>
    </message>
    <message>
        <source>Error!</source>
        <translation>Fehler!</translation>
    </message>
    <message>
        <source>Unable to connect with the patch server, please try again later. (Error #1021)</source>
        <translation>Keine Verbindung zum Patch-Server möglich. Bitte versuchen Sie es später erneut. (Fehler #1021)</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Aktualisierung erforderlich</translation>
    </message>
    <message>
        <source>ZarnPatch needs updating. Update now?</source>
        <translation>ZarnPatch muss aktualisiert werden. Jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>Self Update Failed</source>
        <translation>Aktualisierung von ZarnPatch fehlgeschlagen</translation>
    </message>
    <message>
        <source>ZarnPatch updater &apos;%1&apos; has failed to launch</source>
        <translation>Das Aktualisierungsprogramm „%1“ von ZarnPatch konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>Update Already Running</source>
        <translation>Aktualisierung läuft bereits</translation>
    </message>
    <message>
        <source>Another update of this game is already running. Please wait until it has finished.</source>
        <translation>Eine andere Aktualisierung dieses Spiels läuft bereits. Bitte warten Sie, bis sie abgeschlossen ist.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>DirectX out of date!</source>
        <comment>Software Checker</comment>
        <translation>DirectX ist veraltet!</translation>
    </message>
    <message>
        <source>We detected that one or more DirectX components are out of date!
Would you like to update now?</source>
        <comment>Software Checker</comment>
        <translation>Eine oder mehrere DirectX-Komponenten sind veraltet!
Möchten Sie sie jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>The DirectX 9.0c (June 2010) update failed to install
</source>
        <translation>Die Aktualisierung auf DirectX 9.0c (Juni 2010) konnte nicht installiert werden
</translation>
    </message>
    <message>
        <source>A version of the DirectX 9.0c (June 2010) redistributable or later was not detected.
</source>
        <translation>Es wurde weder das DirectX 9.0c Redistributable (Juni 2010) noch eine neuere Version gefunden.
</translation>
    </message>
    <message>
        <source>MSVC++ 2008 Redist not found &lt;br&gt; &lt;a href=&quot;%1&quot;&gt;Click here to download&lt;/a&gt;&lt;br&gt;
</source>
        <translation>MSVC++ 2008 Redist nicht gefunden &lt;br&gt; &lt;a href=&quot;%1&quot;&gt;Zum Herunterladen hier klicken&lt;/a&gt;&lt;br&gt;
</translation>
    </message>
    <message>
        <source>Do you wish to continue?</source>
        <translation>Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Missing Software!</source>
        <comment>Software Checker</comment>
        <translation>Fehlende Software!</translation>
    </message>
    <message>
        <source>Download Failed</source>
        <comment>Download</comment>
        <translation>Download fehlgeschlagen</translation>
    </message>
    <message>
        <source>Unable to download DirectX web setup. (Error #4001)</source>
        <translation>Das DirectX-Web-Setup konnte nicht heruntergeladen werden. (Fehler #4001)</translation>
    </message>
    <message>
        <source>Setup Failed</source>
        <comment>Download</comment>
        <translation>Installation fehlgeschlagen</translation>
    </message>
    <message>
        <source>DirectX Web Setup Failed to start. (Error #4002)</source>
        <translation>Das DirectX-Web-Setup konnte nicht gestartet werden. (Fehler #4002)</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <comment>Download Progress</comment>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Less than 15 seconds remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Noch unter 15 Sekunden</translation>
    </message>
    <message>
        <source>Less than a minute remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Noch unter einer Minute</translation>
    </message>
    <message>
        <source>%1 minutes remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Noch %1 Minuten</translation>
    </message>
    <message>
        <source>About an hour remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Noch etwa eine Stunde</translation>
    </message>
    <message>
        <source>%1 hours remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Noch %1 Stunden</translation>
    </message>
    <message>
        <source>%1KB</source>
        <comment>Size</comment>
        <translation>%1&#xa0;KB</translation>
    </message>
    <message>
        <source>%1MB</source>
        <comment>Size</comment>
        <translation>%1&#xa0;MB</translation>
    </message>
    <message>
        <source>%1GB</source>
        <comment>Size</comment>
        <translation>%1&#xa0;GB</translation>
    </message>
</context>
<context>
    <name>SettingsUI</name>
    <message>
        <source>Fullscreen</source>
        <comment>Window Select ComboItem</comment>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Windowed</source>
        <comment>Window Select ComboItem</comment>
        <translation>Im Fenster</translation>
    </message>
    <message>
        <source>Default</source>
        <comment>Region Select ComboItem</comment>
        <translation>Standard</translation>
    </message>
    <message>
        <source>United States</source>
        <comment>Region Select ComboItem</comment>
        <translation>Vereinigte Staaten</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Are you sure you want to change languages?</source>
        <comment>Change Language</comment>
        <translation>Möchten Sie die Sprache wirklich wechseln?</translation>
    </message>
    <message>
        <source>Are you sure you want to change languages?</source>
        <translation>Möchten Sie die Sprache wirklich wechseln?</translation>
    </message>
    <message>
        <source>Change Language?</source>
        <translation>Sprache wechseln?</translation>
    </message>
    <message>
        <source>Reset Settings?</source>
        <translation>Einstellungen zurücksetzen?</translation>
    </message>
    <message>
        <source>Are you sure you would like to reset all of your settings?</source>
        <translation>Möchten Sie wirklich alle Einstellungen zurücksetzen?</translation>
    </message>
    <message>
        <source>Apply Changes?</source>
        <translation>Änderungen übernehmen?</translation>
    </message>
    <message>
        <source>You&apos;ve made changes to the settings without saving. Would you like to apply these settings?</source>
        <translation>Sie haben die Einstellungen geändert, ohne zu speichern. Möchten Sie diese Einstellungen übernehmen?</translation>
    </message>
</context>
<context>
    <name>settingsuiClass</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>SETTINGS</source>
        <translation>EINSTELLUNGEN</translation>
    </message>
    <message>
        <source>Region:</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Window Mode:</source>
        <translation>Fenstermodus:</translation>
    </message>
    <message>
        <source>Zarn Settings:</source>
        <translation>Zarn-Einstellungen:</translation>
    </message>
    <message>
        <source>RESET ALL</source>
        <translation>ALLES ZURÜCKSETZEN</translation>
    </message>
    <message>
        <source>BACK</source>
        <translation>ZURÜCK</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>SPEICHERN</translation>
    </message>
</context>
<context>
    <name>zarnpatchuiClass</name>
    <message>
        <source>Zarn: Planes of Kethra - Patcher</source>
        <translation>Zarn: Planes of Kethra - Patcher</translation>
    </message>
    <message>
        <source>Email Address:</source>
        <translation>E-Mail-Adresse:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>No Credentials Required</source>
        <translation>Keine Anmeldedaten erforderlich</translation>
    </message>
    <message>
        <source>SETTINGS</source>
        <translation>EINSTELLUNGEN</translation>
    </message>
    <message>
        <source>bigButtonBackground</source>
        <translation>bigButtonBackground</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://account.corvath.com/en/outside/forgot_password_form.html&quot;&gt;&lt;span style=&quot; color:#d8c997;&quot;&gt;Forgot your password?&lt;/span&gt;&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;https://account.corvath.com/en/outside/forgot_password_form.html&quot;&gt;&lt;span style=&quot; color:#d8c997;&quot;&gt;Passwort vergessen?&lt;/span&gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>ANMELDEN</translation>
    </message>
    <message>
        <source>BACK</source>
        <translation>ZURÜCK</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>LAUNCH</source>
        <translation>STARTEN</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>AKTUALISIEREN</translation>
    </message>
    <message>
        <source>Phase</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Time Remaining</source>
        <translation>Restzeit</translation>
    </message>
    <message>
        <source>RECOVER</source>
        <translation>WIEDERHERSTELLEN</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>v 1.0.0.1</source>
        <translation>v 1.0.0.1</translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation>KONTO</translation>
    </message>
    <message>
        <source>SUPPORT</source>
        <translation>SUPPORT</translation>
    </message>
    <message>
        <source>MANUAL</source>
        <translation>HANDBUCH</translation>
    </message>
</context>
</TS>
