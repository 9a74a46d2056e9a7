<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>HLX::ZarnPatchUI</name>
    <message>
        <source>Launch Failed</source>
        <translation>Échec du lancement</translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1018)</source>
        <translation>Le lancement de Zarn a échoué. (Erreur #1018)</translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1019)</source>
        <translation>Le lancement de Zarn a échoué. (Erreur #1019)</translation>
    </message>
    <message>
        <source>Zarn has failed to launch. (Error #1020)</source>
        <translation>Le lancement de Zarn a échoué. (Erreur #1020)</translation>
    </message>
    <message>
        <source>Success</source>
        <comment>Patch Result</comment>
        <translation>Succès</translation>
    </message>
    <message>
        <source>Patch Complete</source>
        <translation>Patch terminé</translation>
    </message>
    <message>
        <source>Patch Successful.</source>
        <translation>Le patch a été appliqué avec succès.</translation>
    </message>
    <message>
        <source>No Patch Needed</source>
        <comment>Patch Result</comment>
        <translation>Aucun patch requis</translation>
    </message>
    <message>
        <source>No Patch Needed</source>
        <translation>Aucun patch requis</translation>
    </message>
    <message>
        <source>Already up to date.</source>
        <translation>Déjà à jour.</translation>
    </message>
    <message>
        <source>Failure</source>
        <comment>Patch Result</comment>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Patch Failed</source>
        <translation>Échec du patch</translation>
    </message>
    <message>
        <source>Patching has failed. (Error #1001)
Last Message: %1</source>
        <translation>Le patch a échoué. (Erreur #1001)
Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>Low Disk Space</source>
        <comment>Patch Result</comment>
        <translation>Espace disque insuffisant</translation>
    </message>
    <message>
        <source>Full Recovery</source>
        <comment>Patch Result</comment>
        <translation>Récupération complète</translation>
    </message>
    <message>
        <source>Perform Full Recovery?</source>
        <translation>Effectuer une récupération complète&#xa0;?</translation>
    </message>
    <message>
        <source>A full-redownload is necessary to patch.
Would you like to proceed?</source>
        <translation>Un nouveau téléchargement complet est nécessaire pour appliquer le patch.
Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Cannot download the update list at this time. Please try again in a few minutes. (Error #1002)</source>
        <translation>Impossible de télécharger la liste des mises à jour pour le moment. Veuillez réessayer dans quelques minutes. (Erreur #1002)</translation>
    </message>
    <message>
        <source>Downloading failed. (Error #1003)</source>
        <translation>Le téléchargement a échoué. (Erreur #1003)</translation>
    </message>
    <message>
        <source>Downloaded files are corrupted. (Error #1004)
Last Message: %1</source>
        <translation>Les fichiers téléchargés sont corrompus. (Erreur #1004)
Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>Unable to apply patch. (Error #1005)
Last Message: %1</source>
        <translation>Impossible d&apos;appliquer le patch. (Erreur #1005)
Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>Failed to download remote manifest. (Error #1006)</source>
        <translation>Échec du téléchargement du manifeste du serveur. (Erreur #1006)</translation>
    </message>
    <message>
        <source>New version doesn&apos;t match expected result. (Error #1007)</source>
        <translation>La nouvelle version ne correspond pas au résultat attendu. (Erreur #1007)</translation>
    </message>
    <message>
        <source>Failed to install new files. (Error #1008)</source>
        <translation>Échec de l&apos;installation des nouveaux fichiers. (Erreur #1008)</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <comment>Patch Result</comment>
        <translation>Annulé</translation>
    </message>
    <message>
        <source>Could not connect to update server. Please check your network settings. (Error #1009)</source>
        <translation>Impossible de se connecter au serveur de mise à jour. Veuillez vérifier vos paramètres réseau. (Erreur #1009)</translation>
    </message>
    <message>
        <source>Cannot connect to update server. Please try again in a few minutes. (Error #1010)</source>
        <translation>Impossible de se connecter au serveur de mise à jour. Veuillez réessayer dans quelques minutes. (Erreur #1010)</translation>
    </message>
    <message>
        <source>Cannot download the update files at this time. Please try again in a few minutes. (Error #1011)</source>
        <translation>Impossible de télécharger les fichiers de mise à jour pour le moment. Veuillez réessayer dans quelques minutes. (Erreur #1011)</translation>
    </message>
    <message>
        <source>Recovery Failed</source>
        <translation>Échec de la récupération</translation>
    </message>
    <message>
        <source>Cannot recover at this time. Please try again in a few minutes. (Error #1012)</source>
        <translation>La récupération est impossible pour le moment. Veuillez réessayer dans quelques minutes. (Erreur #1012)</translation>
    </message>
    <message>
        <source>You don&apos;t have the necessary permissions to patch. Please restart the patcher with administrator privileges. (Error #1022)</source>
        <translation>Vous n&apos;avez pas les autorisations nécessaires pour appliquer le patch. Veuillez relancer le lanceur avec les droits d&apos;administrateur. (Erreur #1022)</translation>
    </message>
    <message>
        <source>You don&apos;t have the necessary permissions to patch. Please restart the patcher with administrator privileges. (Error #1023)</source>
        <translation>Vous n&apos;avez pas les autorisations nécessaires pour appliquer le patch. Veuillez relancer le lanceur avec les droits d&apos;administrateur. (Erreur #1023)</translation>
    </message>
    <message>
        <source>Could not start patching process. (Error #1024)
Last Message: %1</source>
        <translation>Impossible de démarrer le processus de patch. (Erreur #1024)
Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>Could not initiate communication with the patching process. (Error #1025)
Last Message: %1</source>
        <translation>Impossible d&apos;établir la communication avec le processus de patch. (Erreur #1025)
Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>Error communicating with the patching process. (Error #1026)
Last Message: %1</source>
        <translation>Erreur de communication avec le processus de patch. (Erreur #1026)
Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>player@example.com</source>
        <comment>placeholder email</comment>
        <translation>joueur@example.com</translation>
    </message>
    <message>
        <source>PLAY</source>
        <comment>Play Button</comment>
        <translation>JOUER</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <comment>Play Button</comment>
        <translation>METTRE À JOUR</translation>
    </message>
    <message>
        <source>Unable to patch data!</source>
        <translation>Impossible de mettre à jour les données&#xa0;!</translation>
    </message>
    <message>
        <source>Please close the client before patching!</source>
        <translation>Veuillez fermer le client avant d&apos;appliquer le patch&#xa0;!</translation>
    </message>
    <message>
        <source>Begin Recovery</source>
        <comment>Recovery</comment>
        <translation>Lancer la récupération</translation>
    </message>
    <message>
        <source>Would you like to begin file recovery? This process is time consuming.</source>
        <translation>Voulez-vous lancer la récupération des fichiers&#xa0;? Cette opération peut prendre du temps.</translation>
    </message>
    <message>
        <source>Cancel patch</source>
        <comment>Patch</comment>
        <translation>Annuler le patch</translation>
    </message>
    <message>
        <source>Patching in progress. Would you like to cancel?</source>
        <translation>Le patch est en cours d&apos;installation. Voulez-vous l&apos;annuler&#xa0;?</translation>
    </message>
    <message>
        <source>https://support.example.com/zarn/</source>
        <translation>https://support.example.com/zarn/</translation>
    </message>
    <message>
        <source>Update List Failed</source>
        <comment>Patch Result</comment>
        <translation>Liste des mises à jour indisponible</translation>
    </message>
    <message>
        <source>Could not connect to update server. Please check your network settings. (Error #1013).</source>
        <translation>Impossible de se connecter au serveur de mise à jour. Veuillez vérifier vos paramètres réseau. (Erreur #1013).</translation>
    </message>
    <message>
        <source>Cannot connect to update server. Please try again in a few minutes. (Error #1014).</source>
        <translation>Impossible de se connecter au serveur de mise à jour. Veuillez réessayer dans quelques minutes. (Erreur #1014).</translation>
    </message>
    <message>
        <source>Cannot download the update list at this time. Please try again in a few minutes. (Error #1015).</source>
        <translation>Impossible de télécharger la liste des mises à jour pour le moment. Veuillez réessayer dans quelques minutes. (Erreur #1015).</translation>
    </message>
    <message>
        <source>Version Download Failed</source>
        <translation>Échec du téléchargement de la version</translation>
    </message>
    <message>
        <source>Cannot update to the current version at this time. Please try again in a few minutes. (Error #1016)</source>
        <translation>Impossible de passer à la version actuelle pour le moment. Veuillez réessayer dans quelques minutes. (Erreur #1016)</translation>
    </message>
    <message>
        <source>Patching requires %1GB of disk space. You only have %2GB. (Error #1017)</source>
        <comment>Error</comment>
        <translation>Le patch nécessite %1&#xa0;Go d&apos;espace disque. Vous ne disposez que de %2&#xa0;Go. (Erreur #1017)</translation>
    </message>
    <message>
        <source>Low Disk Space</source>
        <comment>Error</comment>
        <translation>Espace disque insuffisant</translation>
    </message>
    <message>
        <source>Authentication failed</source>
        <comment>Authentication</comment>
        <translation>Échec de l&apos;authentification</translation>
    </message>
    <message>
        <source>Failed to connect to the authentication server. (Error #2005)</source>
        <comment>Authentication</comment>
        <translation>Impossible de se connecter au serveur d&apos;authentification. (Erreur #2005)</translation>
    </message>
    <message>
        <source>Authentication Failed. Please check your email address and password. (Error #2001)</source>
        <comment>Authentication</comment>
        <translation>Échec de l&apos;authentification. Veuillez vérifier votre adresse e-mail et votre mot de passe. (Erreur #2001)</translation>
    </message>
    <message>
        <source>An Invalid Response was received from the server. (Error #2004)</source>
        <comment>Authentication</comment>
        <translation>Le serveur a renvoyé une réponse non valide. (Erreur #2004)</translation>
    </message>
    <message>
        <source>Unknown error during authentication. (Error #2006)</source>
        <comment>Authentication</comment>
        <translation>Erreur inconnue lors de l&apos;authentification. (Erreur #2006)</translation>
    </message>
    <message>
        <source>Waiting</source>
        <comment>Phase</comment>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Checking Local Files</source>
        <comment>Phase</comment>
        <translation>Vérification des fichiers locaux</translation>
    </message>
    <message>
        <source>Downloading</source>
        <comment>Phase</comment>
        <translation>Téléchargement des fichiers</translation>
    </message>
    <message>
        <source>Verifying</source>
        <comment>Phase</comment>
        <translation>Vérification des téléchargements</translation>
    </message>
    <message>
        <source>Applying</source>
        <comment>Phase</comment>
        <translation>Application du patch</translation>
    </message>
    <message>
        <source>Replacing</source>
        <comment>Phase</comment>
        <translation>Remplacement des fichiers</translation>
    </message>
    <message>
        <source>Error!</source>
        <translation>Erreur&#xa0;!</translation>
    </message>
    <message>
        <source>Unable to connect with the patch server, please try again later. (Error #1021)</source>
        <translation>Impossible de se connecter au serveur de patch. Veuillez réessayer plus tard. (Erreur #1021)</translation>
    </message>
    <message>
        <source>Update Required</source>
        <translation>Mise à jour requise</translation>
    </message>
    <message>
        <source>ZarnPatch needs updating. Update now?</source>
        <translation>ZarnPatch doit être mis à jour. Mettre à jour maintenant&#xa0;?</translation>
    </message>
    <message>
        <source>Self Update Failed</source>
        <translation>Échec de la mise à jour du lanceur</translation>
    </message>
    <message>
        <source>ZarnPatch updater &apos;%1&apos; has failed to launch</source>
        <translation>Le programme de mise à jour «&#xa0;%1&#xa0;» de ZarnPatch n&apos;a pas pu être lancé</translation>
    </message>
    <message>
        <source>Update Already Running</source>
        <translation>Mise à jour déjà en cours</translation>
    </message>
    <message>
        <source>Another update of this game is already running. Please wait until it has finished.</source>
        <translation>Une autre mise à jour de ce jeu est déjà en cours. Veuillez patienter jusqu&apos;à ce qu&apos;elle soit terminée.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>DirectX out of date!</source>
        <comment>Software Checker</comment>
        <translation>DirectX est obsolète&#xa0;!</translation>
    </message>
    <message>
        <source>We detected that one or more DirectX components are out of date!
Would you like to update now?</source>
        <comment>Software Checker</comment>
        <translation>Un ou plusieurs composants DirectX sont obsolètes&#xa0;!
Voulez-vous les mettre à jour maintenant&#xa0;?</translation>
    </message>
    <message>
        <source>The DirectX 9.0c (June 2010) update failed to install
</source>
        <translation>L&apos;installation de la mise à jour DirectX 9.0c (juin 2010) a échoué
</translation>
    </message>
    <message>
        <source>A version of the DirectX 9.0c (June 2010) redistributable or later was not detected.
</source>
        <translation>Aucune version du redistribuable DirectX 9.0c (juin 2010) ou ultérieure n&apos;a été détectée.
</translation>
    </message>
    <message>
        <source>MSVC++ 2008 Redist not found &lt;br&gt; &lt;a href=&quot;%1&quot;&gt;Click here to download&lt;/a&gt;&lt;br&gt;
</source>
        <translation>MSVC++ 2008 Redist introuvable &lt;br&gt; &lt;a href=&quot;%1&quot;&gt;Cliquez ici pour le télécharger&lt;/a&gt;&lt;br&gt;
</translation>
    </message>
    <message>
        <source>Do you wish to continue?</source>
        <translation>Voulez-vous continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Missing Software!</source>
        <comment>Software Checker</comment>
        <translation>Logiciel manquant&#xa0;!</translation>
    </message>
    <message>
        <source>Download Failed</source>
        <comment>Download</comment>
        <translation>Échec du téléchargement</translation>
    </message>
    <message>
        <source>Unable to download DirectX web setup. (Error #4001)</source>
        <translation>Impossible de télécharger le programme d&apos;installation web de DirectX. (Erreur #4001)</translation>
    </message>
    <message>
        <source>Setup Failed</source>
        <comment>Download</comment>
        <translation>Échec de l&apos;installation</translation>
    </message>
    <message>
        <source>DirectX Web Setup Failed to start. (Error #4002)</source>
        <translation>Le programme d&apos;installation web de DirectX n&apos;a pas pu démarrer. (Erreur #4002)</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <comment>Download Progress</comment>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>Less than 15 seconds remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Il reste moins de 15 secondes</translation>
    </message>
    <message>
        <source>Less than a minute remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Il reste moins d&apos;une minute</translation>
    </message>
    <message>
        <source>%1 minutes remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Il reste %1 minutes</translation>
    </message>
    <message>
        <source>About an hour remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Il reste environ une heure</translation>
    </message>
    <message>
        <source>%1 hours remaining</source>
        <comment>TimeRemaining</comment>
        <translation>Il reste %1 heures</translation>
    </message>
    <message>
        <source>%1KB</source>
        <comment>Size</comment>
        <translation>%1&#xa0;Ko</translation>
    </message>
    <message>
        <source>%1MB</source>
        <comment>Size</comment>
        <translation>%1&#xa0;Mo</translation>
    </message>
    <message>
        <source>%1GB</source>
        <comment>Size</comment>
        <translation>%1&#xa0;Go</translation>
    </message>
</context>
<context>
    <name>SettingsUI</name>
    <message>
        <source>Fullscreen</source>
        <comment>Window Select ComboItem</comment>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Windowed</source>
        <comment>Window Select ComboItem</comment>
        <translation>Fenêtré</translation>
    </message>
    <message>
        <source>Default</source>
        <comment>Region Select ComboItem</comment>
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>United States</source>
        <comment>Region Select ComboItem</comment>
        <translation>États-Unis</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Anglais</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Allemand</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Are you sure you want to change languages?</source>
        <comment>Change Language</comment>
        <translation>Voulez-vous vraiment changer de langue&#xa0;?</translation>
    </message>
    <message>
        <source>Are you sure you want to change languages?</source>
        <translation>Voulez-vous vraiment changer de langue&#xa0;?</translation>
    </message>
    <message>
        <source>Change Language?</source>
        <translation>Changer de langue&#xa0;?</translation>
    </message>
    <message>
        <source>Reset Settings?</source>
        <translation>Réinitialiser les paramètres&#xa0;?</translation>
    </message>
    <message>
        <source>Are you sure you would like to reset all of your settings?</source>
        <translation>Voulez-vous vraiment réinitialiser tous vos paramètres&#xa0;?</translation>
    </message>
    <message>
        <source>Apply Changes?</source>
        <translation>Appliquer les modifications&#xa0;?</translation>
    </message>
    <message>
        <source>You&apos;ve made changes to the settings without saving. Would you like to apply these settings?</source>
        <translation>Vous avez modifié les paramètres sans les enregistrer. Voulez-vous appliquer ces paramètres&#xa0;?</translation>
    </message>
</context>
<context>
    <name>settingsuiClass</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>SETTINGS</source>
        <translation>PARAMÈTRES</translation>
    </message>
    <message>
        <source>Region:</source>
        <translation>Région&#xa0;:</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Langue&#xa0;:</translation>
    </message>
    <message>
        <source>Window Mode:</source>
        <translation>Mode d&apos;affichage&#xa0;:</translation>
    </message>
    <message>
        <source>Zarn Settings:</source>
        <translation>Paramètres de Zarn&#xa0;:</translation>
    </message>
    <message>
        <source>RESET ALL</source>
        <translation>TOUT RÉINITIALISER</translation>
    </message>
    <message>
        <source>BACK</source>
        <translation>RETOUR</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>ENREGISTRER</translation>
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
        <translation>Adresse e-mail&#xa0;:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe&#xa0;:</translation>
    </message>
    <message>
        <source>No Credentials Required</source>
        <translation>Aucun identifiant requis</translation>
    </message>
    <message>
        <source>SETTINGS</source>
        <translation>PARAMÈTRES</translation>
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
        <translation>&lt;a href=&quot;https://account.corvath.com/en/outside/forgot_password_form.html&quot;&gt;&lt;span style=&quot; color:#d8c997;&quot;&gt;Mot de passe oublié&#xa0;?&lt;/span&gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>CONNEXION</translation>
    </message>
    <message>
        <source>BACK</source>
        <translation>RETOUR</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>LAUNCH</source>
        <translation>LANCER</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>METTRE À JOUR</translation>
    </message>
    <message>
        <source>Phase</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Time Remaining</source>
        <translation>Temps restant</translation>
    </message>
    <message>
        <source>RECOVER</source>
        <translation>RÉCUPÉRER</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULER</translation>
    </message>
    <message>
        <source>v 1.0.0.1</source>
        <translation>v 1.0.0.1</translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation>COMPTE</translation>
    </message>
    <message>
        <source>SUPPORT</source>
        <translation>ASSISTANCE</translation>
    </message>
    <message>
        <source>MANUAL</source>
        <translation>MANUEL</translation>
    </message>
</context>
</TS>
