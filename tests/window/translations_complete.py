#!/usr/bin/env python3
"""Fails when a launcher text has no finished German or French translation.

Reruns lupdate over the launcher's sources into copies of the committed catalogues (the same project
description as the update_translations target), then lists every entry still in the code whose
translation is unfinished or empty, or whose translation lost a placeholder, number, tag or line break, and
every text of the code that the committed catalogue lacks or keeps only as vanished (not released).

usage: translations_complete.py CMAKE GENERATOR_SCRIPT PROJECT_CMAKE LUPDATE [LUPDATE_OPTION...] -- TS_FILE...
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def problems(source, translation):
    found = []
    if sorted(re.findall(r'%(?:n|\d+)', source)) != sorted(re.findall(r'%(?:n|\d+)', translation)):
        found.append('placeholders differ')
    missing = [n for n in re.findall(r'\d+', source) if n not in re.findall(r'\d+', translation)]
    if missing:
        found.append('numbers missing: ' + ' '.join(missing))
    tags = lambda text: sorted(re.findall(r'</?\s*([a-zA-Z]+)', text))
    if tags(source) != tags(translation):
        found.append('HTML tags differ')
    if source.count('\n') != translation.count('\n'):
        found.append('line breaks differ')
    if source[-1:] in ('.', '!', '?', ':', '\n') and translation[-1:] != source[-1:]:
        found.append('ending %r lost' % source[-1:])
    return found


def active_keys(path):
    keys = set()
    for context in ET.parse(path).getroot().iter('context'):
        for message in context.iter('message'):
            translation = message.find('translation')
            if translation is None or translation.get('type') not in ('vanished', 'obsolete'):
                keys.add((context.findtext('name'), message.findtext('source') or '', message.findtext('comment') or ''))
    return keys


def check(path):
    report = []
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            translation = message.find('translation')
            kind = translation.get('type') if translation is not None else 'unfinished'
            if kind in ('vanished', 'obsolete'):
                continue
            source = message.findtext('source') or ''
            comment = message.findtext('comment') or ''
            forms = [f.text or '' for f in translation.iter('numerusform')] if message.get('numerus') == 'yes' \
                else [translation.text or '']
            issues = []
            if kind == 'unfinished':
                issues.append('unfinished')
            if any(not f.strip() for f in forms):
                issues.append('empty')
            else:
                for form in forms:
                    issues += problems(source, form)
            if issues:
                label = '%s | %r' % (name, source) + (' (%s)' % comment if comment else '')
                report.append('  %s: %s' % (label, ', '.join(issues)))
    return report


def main(argv):
    split = argv.index('--')
    cmake, generator, project_cmake, lupdate, *options = argv[1:split]
    ts_files = argv[split + 1:]
    with tempfile.TemporaryDirectory(prefix='zarn-ts-') as tmp:
        project_json = os.path.join(tmp, 'project.json')
        subprocess.run([cmake, '-DIN_FILE=' + project_cmake, '-DOUT_FILE=' + project_json, '-P', generator],
                       check=True)
        copies = []
        for ts in ts_files:
            copies.append(os.path.join(tmp, os.path.basename(ts)))
            shutil.copyfile(ts, copies[-1])
        # lupdate's own warnings (the -ts override, parser notes) only matter when it fails.
        run = subprocess.run([lupdate, '-project', project_json, *options, '-silent', '-ts', *copies],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            return 1
        failed = False
        for ts, copy in zip(ts_files, copies):
            # lrelease leaves out vanished entries: a text back in the code needs the committed file refreshed.
            stale = active_keys(copy) - active_keys(ts)
            if stale:
                failed = True
                print('%s is out of date, %d text(s) of the code missing or vanished in it:' % (os.path.basename(ts),
                                                                                                  len(stale)))
                print('\n'.join('  %s | %r' % (c, s) + (' (%s)' % m if m else '') for c, s, m in sorted(stale)))
            if copy.endswith('_en.ts'):
                continue
            report = check(copy)
            if report:
                failed = True
                print('%s: %d entr%s to translate:' % (os.path.basename(copy), len(report),
                                                        'y' if len(report) == 1 else 'ies'))
                print('\n'.join(report))
        if failed:
            print('Refresh the catalogues (cmake --build <build> --target update_translations) and translate these.')
            return 1
        print('Every launcher text has a German and a French translation.')
        return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
