<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>HLX::ZarnPatchUI</name>
    <message>
        <source>Launch Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1018)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1019)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1020)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success</source>
        <comment>Patch Result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patch Complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patch Successful.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Patch Needed</source>
        <comment>Patch Result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Patch Needed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Already up to date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failure</source>
        <comment>Patch Result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patch Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patching has failed. (Error #1001)
Last Message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low Disk Space</source>
        <comment>Patch Result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Recovery</source>
        <comment>Patch Result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perform Full Recovery?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A full-redownload is necessary to patch.
Would you like to proceed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot download the update list at this time. Please try again in a few minutes. (Error #1002)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading failed. (Error #1003)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloaded files are corrupted. (Error #1004)
Last Message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to apply patch. (Error #1005)
Last Message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to download remote manifest. (Error #1006)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New version doesn&apos;t match expected result. (Error #1007)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to install new files. (Error #1008)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled</source>
        <comment>Patch Result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not connect to update server. Please check your network settings. (Error #1009)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot connect to update server. Please try again in a few minutes. (Error #1010)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot download the update files at this time. Please try again in a few minutes. (Error #1011)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recovery Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot recover at this time. Please try again in a few minutes. (Error #1012)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You don&apos;t have the necessary permissions to patch. Please restart the patcher with administrator privileges. (Error #1022)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You don&apos;t have the necessary permissions to patch. Please restart the patcher with administrator privileges. (Error #1023)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not start patching process. (Error #1024)
Last Message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not initiate communication with the patching process. (Error #1025)
Last Message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error communicating with the patching process. (Error #1026)
Last Message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>player@example.com</source>
        <comment>placeholder email</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PLAY</source>
        <comment>Play Button</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UPDATE</source>
        <comment>Play Button</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to patch data!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please close the client before patching!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Begin Recovery</source>
        <comment>Recovery</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would you like to begin file recovery? This process is time consuming.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel patch</source>
        <comment>Patch</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patching in progress. Would you like to cancel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>https://support.example.com/zarn/</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update List Failed</source>
        <comment>Patch Result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not connect to update server. Please check your network settings. (Error #1013).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot connect to update server. Please try again in a few minutes. (Error #1014).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot download the update list at this time. Please try again in a few minutes. (Error #1015).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version Download Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot update to the current version at this time. Please try again in a few minutes. (Error #1016)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patching requires %1GB of disk space. You only have %2GB. (Error #1017)</source>
        <comment>Error</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low Disk Space</source>
        <comment>Error</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication failed</source>
        <comment>Authentication</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to connect to the authentication server. (Error #2005)</source>
        <comment>Authentication</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authentication Failed. Please check your email address and password. (Error #2001)</source>
        <comment>Authentication</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An Invalid Response was received from the server. (Error #2004)</source>
        <comment>Authentication</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error during authentication. (Error #2006)</source>
        <comment>Authentication</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting</source>
        <comment>Phase</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking Local Files</source>
        <comment>Phase</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <comment>Phase</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verifying</source>
        <comment>Phase</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applying</source>
        <comment>Phase</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replacing</source>
        <comment>Phase</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect with the patch server, please try again later. (Error #1021)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZarnPatch needs updating. Update now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self Update Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZarnPatch updater &apos;%1&apos; has failed to launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Already Running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another update of this game is already running. Please wait until it has finished.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>DirectX out of date!</source>
        <comment>Software Checker</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>We detected that one or more DirectX components are out of date!
Would you like to update now?</source>
        <comment>Software Checker</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The DirectX 9.0c (June 2010) update failed to install
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A version of the DirectX 9.0c (June 2010) redistributable or later was not detected.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MSVC++ 2008 Redist not found &lt;br&gt; &lt;a href=&quot;%1&quot;&gt;Click here to download&lt;/a&gt;&lt;br&gt;
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you wish to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing Software!</source>
        <comment>Software Checker</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Failed</source>
        <comment>Download</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to download DirectX web setup. (Error #4001)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setup Failed</source>
        <comment>Download</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DirectX Web Setup Failed to start. (Error #4002)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <comment>Download Progress</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Less than 15 seconds remaining</source>
        <comment>TimeRemaining</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Less than a minute remaining</source>
        <comment>TimeRemaining</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minutes remaining</source>
        <comment>TimeRemaining</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About an hour remaining</source>
        <comment>TimeRemaining</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hours remaining</source>
        <comment>TimeRemaining</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1KB</source>
        <comment>Size</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1MB</source>
        <comment>Size</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1GB</source>
        <comment>Size</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsUI</name>
    <message>
        <source>Are you sure you want to change languages?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>German</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>French</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <comment>Window Select ComboItem</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windowed</source>
        <comment>Window Select ComboItem</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <comment>Region Select ComboItem</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>United States</source>
        <comment>Region Select ComboItem</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to change languages?</source>
        <comment>Change Language</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change Language?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset Settings?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you would like to reset all of your settings?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply Changes?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You&apos;ve made changes to the settings without saving. Would you like to apply these settings?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>settingsuiClass</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SETTINGS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window Mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zarn Settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RESET ALL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BACK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zarnpatchuiClass</name>
    <message>
        <source>Zarn: Planes of Kethra - Patcher</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Credentials Required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SETTINGS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bigButtonBackground</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://account.corvath.com/en/outside/forgot_password_form.html&quot;&gt;&lt;span style=&quot; color:#d8c997;&quot;&gt;Forgot your password?&lt;/span&gt;&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BACK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LAUNCH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time Remaining</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RECOVER</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>v 1.0.0.1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SUPPORT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MANUAL</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
