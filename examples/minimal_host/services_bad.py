# Run by services_host: fails after adding a name, which the undo takes back.
kor.add('lost')
raise ValueError('the script failed')
